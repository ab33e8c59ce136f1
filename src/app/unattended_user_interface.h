#pragma once
// The user interface of an unattended run in a window: the progress window
// and the main window as ever, but messages and questions go to the console
// (stderr), where nobody has to click them away. A job started with "/auto"
// must end by itself whether or not a display can be reached.
#include "app/console_user_interface.h"
#include "engine/user_interface.h"

namespace kelvane {

class UnattendedUserInterface : public UserInterface {
public:
    // window: everything but messages and input boxes; console: those.
    // Both must outlive this object.
    UnattendedUserInterface(UserInterface& window, UserInterface& console)
        : m_window(window), m_console(console) {}

    MessageAnswer ShowMessage(const std::string& text, const std::string& title, MessageIcon icon,
                              MessageButtons buttons) override {
        return m_console.ShowMessage(text, title, icon, buttons);
    }
    std::string InputBox(const std::string& prompt, const std::string& title,
                         const std::string& defaultText) override {
        return m_console.InputBox(prompt, title, defaultText);
    }
    bool MessagesStandAlone() const override { return m_console.MessagesStandAlone(); }
    void OpenProgress() override { m_window.OpenProgress(); }
    void SetProgressText(const std::string& text) override { m_window.SetProgressText(text); }
    void SetProgressLabel(const std::string& text) override { m_window.SetProgressLabel(text); }
    void SetProgressBar(std::size_t done, std::size_t total) override {
        m_window.SetProgressBar(done, total);
    }
    void SetProgressBytes(std::uint64_t bytes) override { m_window.SetProgressBytes(bytes); }
    void SetProgressReading(const std::string& text) override { m_window.SetProgressReading(text); }
    void CloseProgress() override { m_window.CloseProgress(); }
    void ProcessPendingInput() override { m_window.ProcessPendingInput(); }
    void WhileWaiting() override { m_window.WhileWaiting(); }
    void EnableMainWindow(bool enabled) override { m_window.EnableMainWindow(enabled); }
    void OptionsChanged() override { m_window.OptionsChanged(); }
    void SetCaption(const std::string& caption) override { m_window.SetCaption(caption); }

private:
    UserInterface& m_window;
    UserInterface& m_console;
};

}  // namespace kelvane
