#pragma once
// The tool registration dialog. It edits the tool list in place: every
// accepted change is in the list at once and sets toolsChanged.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "settings/tool_entry.h"
#include "ui/file_pickers.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kelvane::ui {

// Bytes of name in code page 932 (a half-width character 1, a full-width 2).
std::size_t NameBytesInCodePage932(const std::string& name);
inline constexpr std::size_t kMaxToolNameBytes = 235;

class frmTool : public QDialog {
    Q_OBJECT
public:
    // onClosedChanged runs when the dialog closes with toolsChanged set (it
    // rebuilds the Tools menu).
    frmTool(QWidget* owner, std::vector<ToolEntry>& tools, bool& toolsChanged,
            std::function<void()> onClosedChanged);

    // The refusal message of a too long name (a message box unless replaced).
    void SetMessageSink(std::function<void(const QString&)> sink) { m_message = std::move(sink); }

    // The dialog's commands, as the buttons and the list call them.
    void SelectEntry(int row);  // -1: none
    void Add();
    void Remove();
    void Up();
    void Down();
    void ToggleSymbols();
    bool SymbolsExpanded() const;

    // The program picker set up as "..." opens it (tests read it).
    cCommonDlg ProgramDialog();

    int ShownEntry() const { return m_shown; }
    bool Edited() const { return m_edited; }

    void done(int result) override;

private:
    bool Acceptable();
    void Commit();
    void Load(int row);
    void ClearFields();
    ToolEntry Fields() const;
    void SetOperation(const std::string& operation);
    void SelectRowQuietly(int row);
    int SelectedRow() const;
    void ChooseProgram();

    std::vector<ToolEntry>& m_tools;
    bool& m_toolsChanged;
    std::function<void()> m_onClosedChanged;
    std::function<void(const QString&)> m_message;

    int m_width = 0;
    int m_collapsedHeight = 0;
    int m_expandedHeight = 0;
    int m_shown = -1;
    bool m_edited = false;
    bool m_loading = false;

    QListWidget* m_list;
    QLineEdit* m_name;
    QLineEdit* m_application;
    QLineEdit* m_parameter;
    QLineEdit* m_directory;
    QComboBox* m_operation;
    QGroupBox* m_frame;
    QLabel* m_explanation;
};

}  // namespace kelvane::ui
