#pragma once
// The open-file and save-file dialogs and the help viewer, one instance per
// use: set the properties, show, read FileName.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QFileDialog;
class QWidget;

namespace kelvane::ui {

// Open-file-name flag bits that the callers combine.
inline constexpr int32_t kOfnOverwritePrompt = 0x2;
inline constexpr int32_t kOfnHideReadOnly = 0x4;
inline constexpr int32_t kOfnPathMustExist = 0x800;
inline constexpr int32_t kOfnFileMustExist = 0x1000;

// One entry of a "description|pattern|..." filter text.
struct FilterEntry {
    std::string description;
    std::string pattern;  // "*.csv", "*.txt;*.log", "*.*"
};
std::vector<FilterEntry> ParseFilter(const std::string& filter);
// The extension a name typed without one receives under pattern: "csv" for
// "*.csv", nothing for "*.*" or "*".
QString SuffixOfPattern(const std::string& pattern);

class cCommonDlg {
public:
    cCommonDlg();
    ~cCommonDlg();

    QWidget* hwndOwner = nullptr;
    std::string DialogTitle = "Open File";
    int16_t FilterIndex = 0;  // counted from 1; 0 selects the first entry
    std::string DefaultExt;
    int32_t flags = 0;
    std::string FileName;
    std::string InitDir;  // the current folder when the instance is made
    int32_t MaxFileSize = 255;
    std::string FileTitle;
    bool CancelError = false;
    // The filter entry (counted from 1) that shows only files with an
    // execute bit, whatever its pattern; 0: none.
    int16_t ExecutableFilter = 0;
    std::string HelpFile;
    int32_t HelpCommand = 0;
    int32_t HelpContext = 0;

    void SetForm(QWidget* form) { hwndOwner = form; }
    void SetFilter(const std::string& filter) { m_filter = filter; }
    const std::string& Filter() const { return m_filter; }
    bool CancelButton() const { return m_cancelButton; }
    int Action() const { return m_action; }
    int ErrNumber() const { return m_errNumber; }

    // Modal; neither reports a cancel other than through CancelButton.
    void ShowOpen();
    void ShowSave();
    // Opens HelpFile (the HTML manual) in the browser; nothing when HelpFile
    // is empty or HelpCommand is 0. failed runs on the UI thread when no
    // browser opened it (see OpenUrl).
    void ShowHelp(std::function<void()> failed = {});

    // The dialog ShowOpen (1) or ShowSave (2) would show, set up but not
    // shown (for the tests and for ShowOpen/ShowSave themselves).
    std::unique_ptr<QFileDialog> BuildDialog(int kind) const;

private:
    void Show(int kind);

    std::string m_filter = "All Files (*.*)|*.*";
    bool m_cancelButton = false;
    int m_action = 0;
    int m_errNumber = 0;
};

}  // namespace kelvane::ui
