#pragma once
// The UserInterface of the windowed program: message and input boxes, the
// progress window, and the main window's refresh.
#include <QPointer>
#include <functional>

#include "app/console_user_interface.h"
#include "engine/user_interface.h"
#include "ui/progress_window.h"

class QWidget;

namespace kelvane::ui {

class frmMain;

class QtUserInterface : public UserInterface {
public:
    // requestCancel runs when the progress window's 中止(&S) is pressed.
    QtUserInterface(frmMain* main, std::function<void()> requestCancel);
    ~QtUserInterface() override;

    MessageAnswer ShowMessage(const std::string& text, const std::string& title, MessageIcon icon,
                              MessageButtons buttons) override;
    std::string InputBox(const std::string& prompt, const std::string& title,
                         const std::string& defaultText) override;

    void OpenProgress() override;
    void SetProgressText(const std::string& text) override;
    void SetProgressLabel(const std::string& text) override;
    void SetProgressReading(const std::string& text) override;
    void SetProgressBar(std::size_t done, std::size_t total) override;
    void CloseProgress() override;

    void ProcessPendingInput() override;
    void WhileWaiting() override;
    void EnableMainWindow(bool enabled) override;
    void OptionsChanged() override;
    void SetCaption(const std::string& caption) override;

    frmProgress* Progress() const { return m_progress; }

private:
    // Boxes go over the progress window during a run (the main window is
    // disabled then), else over the main window.
    QWidget* BoxOwner() const;
    // The main window is closing: the rest of the run waits for nobody.
    bool Closing() const;
    // A run that started after the close was asked for hears it too.
    void CancelWhenClosing();

    QPointer<frmMain> m_main;
    std::function<void()> m_requestCancel;
    QPointer<frmProgress> m_progress;
    QPointer<QWidget> m_focusBeforeRun;
    ConsoleUserInterface m_console{stderr, nullptr,
                                   false};  // the main window's control with the focus
};

}  // namespace kelvane::ui
