#pragma once
// Lets a box take files dropped from the file manager: the box's text becomes
// the full path of the first file; drops without a file list are refused.
#include <QObject>
#include <QString>
#include <functional>

class QMimeData;
class QWidget;

namespace kelvane::ui {

// The full path of the first file of the data, or empty without a file list.
QString FirstDroppedFile(const QMimeData* data);

class FileDropFilter : public QObject {
    Q_OBJECT
public:
    // Installs itself on target (and on editor, when the drop lands on an
    // inner line edit); onDrop gets the first file's path.
    FileDropFilter(QWidget* target, QWidget* editor, std::function<void(const QString&)> onDrop);

    // What a drop of data does; false when it carries no file list.
    bool Drop(const QMimeData* data);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(const QString&)> m_onDrop;
};

}  // namespace kelvane::ui
