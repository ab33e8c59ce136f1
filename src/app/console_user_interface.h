#pragma once
// The user interface without a window: messages go to stderr as
// "title: text"; a question is answered Cancel unless stdin is a terminal,
// where it is asked as y/n (a note says so when nobody could answer); an input box gives the empty
// text. On a terminal a run shows one progress line on stderr (rows, bytes read for checksums, the
// current step and the file a row waits for), redrawn at most ten times a second and erased at the
// end.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "app/app_state.h"
#include "engine/user_interface.h"

namespace kelvane {

enum class ProgressLine { Hidden, Shown };

class ConsoleUserInterface : public UserInterface {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // err: where messages go; in: where answers come from (when interactive).
    // progress: Shown only when err is a terminal. columns: the terminal's
    // width (0: unknown); now: the clock (tests give their own).
    ConsoleUserInterface(std::FILE* err, std::FILE* in, bool interactive,
                         ProgressLine progress = ProgressLine::Hidden,
                         std::function<int()> columns = {}, Clock now = {});

    MessageAnswer ShowMessage(const std::string& text, const std::string& title, MessageIcon icon,
                              MessageButtons buttons) override;
    std::string InputBox(const std::string& prompt, const std::string& title,
                         const std::string& defaultText) override;
    bool MessagesStandAlone() const override { return true; }
    // The language of the console's own notes (a question answered for the
    // user); the messages themselves are as the run gives them.
    void SetLanguage(MessageLanguage language) { m_language = language; }

    void OpenProgress() override;
    void SetProgressText(const std::string& text) override;
    void SetProgressLabel(const std::string& text) override;
    void SetProgressBytes(std::uint64_t bytes) override;
    void SetProgressReading(const std::string& text) override;
    void CloseProgress() override;
    void ProcessPendingInput() override { DrawWhenDue(); }
    void WhileWaiting() override { DrawWhenDue(); }

private:
    void DrawWhenDue();
    void Erase();

    // The note after a question nobody answered, and why.
    void TakenAsNo(const char* why, const char* whyJapanese);

    std::FILE* m_err;
    std::FILE* m_in;
    MessageLanguage m_language = MessageLanguage::English;
    bool m_interactive;
    ProgressLine m_progress;
    std::function<int()> m_columns;
    Clock m_now;

    bool m_open = false;   // between OpenProgress and CloseProgress
    bool m_drawn = false;  // a progress line stands on the terminal
    bool m_hashing = false;
    std::chrono::steady_clock::time_point m_opened, m_lastDraw;
    std::string m_step, m_label, m_reading;
    std::uint64_t m_bytes = 0;
};

// The progress line's text, at most `columns` - 1 display cells wide (a
// full-width character takes two); the step is shortened at its start.
std::string ProgressLineText(const std::string& label, const std::string& step, bool hashing,
                             std::uint64_t bytes, int columns);

}  // namespace kelvane
