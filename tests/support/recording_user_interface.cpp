/*
 * Keeps one log, calls, that shows the order of events across methods, next to separate lists that
 * hold the arguments of messages, input boxes and progress texts. Each method records first and
 * only then answers or calls back, so the log is up to date when the test's own code runs.
 */
#include "support/recording_user_interface.h"

namespace kelvane::test {

MessageAnswer RecordingUserInterface::ShowMessage(const std::string& text, const std::string& title,
                                                  MessageIcon icon, MessageButtons buttons) {
    messages.push_back({text, title, icon, buttons});
    calls.push_back("ShowMessage " + text);
    // An Ok-only message leaves the queue alone: with Cancel queued, a notice returns Ok and the
    // Cancel waits for the next question.
    if (buttons == MessageButtons::Ok) return MessageAnswer::Ok;
    if (answers.empty()) return MessageAnswer::Ok;
    auto a = answers.front();
    answers.pop_front();
    return a;
}

std::string RecordingUserInterface::InputBox(const std::string& prompt, const std::string& title,
                                             const std::string& defaultText) {
    inputPrompts.push_back(prompt);
    inputTitles.push_back(title);
    inputDefaults.push_back(defaultText);
    // The log gets the title only; the prompt and the default are in their own lists.
    calls.push_back("InputBox " + title);
    if (inputs.empty()) return {};
    auto s = inputs.front();
    inputs.pop_front();
    return s;
}

void RecordingUserInterface::SetProgressText(const std::string& text) {
    progressTexts.push_back(text);
    calls.push_back("SetProgressText " + text);
}

void RecordingUserInterface::SetProgressLabel(const std::string& text) {
    progressLabels.push_back(text);
    calls.push_back("SetProgressLabel " + text);
}

void RecordingUserInterface::SetProgressBar(std::size_t done, std::size_t total) {
    calls.push_back("SetProgressBar " + std::to_string(done) + "/" + std::to_string(total));
}

void RecordingUserInterface::ProcessPendingInput() {
    calls.push_back("ProcessPendingInput");
    // Counted before the callback, so a test can act at, say, the third call by checking for 3.
    ++pendingInputCount;
    if (onPendingInput) onPendingInput(pendingInputCount);
}

void RecordingUserInterface::EnableMainWindow(bool enabled) {
    calls.push_back(enabled ? "EnableMainWindow 1" : "EnableMainWindow 0");
}

std::vector<std::string> RecordingUserInterface::MessageTexts() const {
    std::vector<std::string> out;
    for (const auto& m : messages) out.push_back(m.text);
    return out;
}

}  // namespace kelvane::test
