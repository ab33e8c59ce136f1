#pragma once
// The folder browser: a prompt above a folder tree, a status line with the
// selected path, OK and キャンセル.
#include <memory>
#include <string>

class QDialog;
class QWidget;

namespace kelvane::ui {

class clsFolderDialog {
public:
    clsFolderDialog();
    ~clsFolderDialog();

    QWidget* OwnerWindow = nullptr;
    std::string Prompt;
    std::string Caption;  // empty: "フォルダの参照"

    // Written: a trailing "/" is dropped (but "/" itself stays).
    void SetFolderPath(const std::string& path);
    const std::string& FolderPath() const { return m_folderPath; }
    const std::string& DisplayName() const { return m_displayName; }

    // Modal; true when the user confirmed a folder.
    bool Browse();

    // The browser Browse() would show, set up but not shown.
    std::unique_ptr<QDialog> BuildBrowser();
    // Reads the confirmed browser's choice into FolderPath and DisplayName.
    void TakeChoice(QDialog& browser);

private:
    std::string m_folderPath;
    std::string m_displayName;
};

}  // namespace kelvane::ui
