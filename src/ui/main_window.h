#pragma once
// The main window: its boxes, check boxes, head list, menu marks and menu
// captions show ListOptions and edit it in place; its buttons and menus
// start the commands.
#include <QMainWindow>
#include <QPointer>
#include <array>
#include <string>
#include <vector>

#include "engine/user_interface.h"
#include "ui/file_pickers.h"
#include "ui/main_window_backend.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QListWidget;
class QMenu;
class QPushButton;

namespace kelvane::ui {

// The text of the About box ("製品名 : ...", "バージョン : 0.60.0", the Qt credit).
std::string AboutText();
// The HTML manual opened by 目次(&H)...; empty when it cannot be found.
std::string HelpFilePath(const std::string& programFolder);

class frmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit frmMain(MainWindowBackend& backend, QWidget* parent = nullptr);

    // Messages of the window's own commands go through ui (the Qt one in the
    // program, a recording fake in the tests).
    void SetUserInterface(UserInterface* ui) { m_ui = ui; }

    // Shows the current value of every option, whichever way it was set.
    void RefreshFromOptions();
    // Recreates the tool commands of the Tools menu from the tool list.
    void RebuildToolsMenu();

    // The handlers, as the buttons and menus call them.
    void cmdButton_Click(int index);
    void MakeListCommand();
    void BrowseFolder();
    void BrowseListFile();
    void LoadSettingFileCommand();
    void SaveSettingFileCommand();
    void DeleteStoreCommand();
    void ShowHelpContents();
    void OpenWebPage();
    void ShowAbout();
    void ShowTimeSymbolPreview(const QPoint& globalPos);
    void OpenToolDialog();
    void OpenAddHeadDialog();

    // The list-file picker set up as 参照 opens it (tests read it).
    cCommonDlg ListFileDialog() const;

    bool RunInProgress() const { return m_running; }
    // The window was asked to close during a run: the run is asked to stop,
    // and the window closes once it has.
    bool ClosePending() const { return m_closePending; }
    MainWindowBackend& Backend() { return m_backend; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void BuildMenus();
    void FitToFont();
    void RefreshMenus();
    void HeadsFromList();
    QAction* AddCheckable(QMenu* menu, const char* name, const char* text);

    MainWindowBackend& m_backend;
    UserInterface* m_ui = nullptr;
    bool m_running = false;
    bool m_closePending = false;
    bool m_shutDown = false;
    bool m_placed = false;

    QComboBox* m_folder = nullptr;
    QComboBox* m_fileName = nullptr;
    QCheckBox* m_subdir = nullptr;
    QCheckBox* m_timeSymbol = nullptr;
    QListWidget* m_heads = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_close = nullptr;
    QGroupBox* m_folderFrame = nullptr;
    QGroupBox* m_fileFrame = nullptr;
    QGroupBox* m_headsFrame = nullptr;
    QPushButton* m_folderButton = nullptr;
    QPushButton* m_fileNameButton = nullptr;
    QPushButton* m_view = nullptr;
    std::array<QPushButton*, 4> m_headButtons{};

    QMenu* m_fileMenu = nullptr;
    QMenu* m_toolMenu = nullptr;
    QMenu* m_helpMenu = nullptr;
    QAction* m_toolsEnd = nullptr;  // the separator after the tool commands
    std::vector<QAction*> m_toolActions;
    std::array<QAction*, 6> m_attr{};
    QAction* m_attrChecked = nullptr;
    QAction* m_timeEnable = nullptr;
    QAction* m_timeKind = nullptr;
    QAction* m_timeTime = nullptr;
    QAction* m_timeWay = nullptr;
    std::array<QAction*, 4> m_sep{};
    QAction* m_append = nullptr;
    QAction* m_doubleQuate = nullptr;
    QAction* m_notWriteHeader = nullptr;
    std::array<QAction*, 5> m_encoding{};  // in ListTextEncoding order
    QAction* m_formulaGuard = nullptr;
    QAction* m_rememberChecksums = nullptr;
    QMenu* m_preview = nullptr;
    QAction* m_previewItem = nullptr;
};

}  // namespace kelvane::ui
