#pragma once
// The add-head dialog: offers the catalog heads not yet in the main list,
// grouped by category, and inserts the chosen ones before the main list's
// current entry.
#include <QDialog>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "heads/head_catalog.h"

class QComboBox;
class QListWidget;
class QPushButton;

namespace kelvane::ui {

class frmAddHead : public QDialog {
    Q_OBJECT
public:
    // mainList is the main window's head list; onAdded runs after heads were
    // inserted into it.
    frmAddHead(QWidget* owner, QListWidget* mainList, const std::vector<std::string>& catalog,
               const CapabilityFlags& flags, std::function<void()> onAdded);

    void AddSelectedHeads();
    // Scrolls the first offered head of the category to the top of the list.
    void JumpToCategory(int category);

private:
    void FitListToHeads(std::initializer_list<QWidget*> buttons);

    QListWidget* m_mainList;
    std::function<void()> m_onAdded;
    QComboBox* m_categories;
    QListWidget* m_heads;
};

}  // namespace kelvane::ui
