#pragma once
// A UserInterface that records every call with its exact texts, answers
// questions and input boxes from queues, and can press Cancel at a chosen
// moment.
#include <atomic>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/user_interface.h"

namespace kelvane::test {

struct RecordedMessage {
    std::string text;
    std::string title;
    MessageIcon icon;
    MessageButtons buttons;
};

class RecordingUserInterface : public UserInterface {
public:
    MessageAnswer ShowMessage(const std::string& text, const std::string& title, MessageIcon icon,
                              MessageButtons buttons) override;
    std::string InputBox(const std::string& prompt, const std::string& title,
                         const std::string& defaultText) override;
    void OpenProgress() override { calls.push_back("OpenProgress"); }
    void SetProgressText(const std::string& text) override;
    void SetProgressLabel(const std::string& text) override;
    void SetProgressBar(std::size_t done, std::size_t total) override;
    void SetProgressReading(const std::string& text) override {
        calls.push_back("SetProgressReading " + text);
    }
    void CloseProgress() override { calls.push_back("CloseProgress"); }
    void ProcessPendingInput() override;
    void EnableMainWindow(bool enabled) override;
    void OptionsChanged() override { calls.push_back("OptionsChanged"); }
    void SetCaption(const std::string& text) override {
        caption = text;
        calls.push_back("SetCaption " + text);
    }

    // Every call in order, as "Name argument".
    std::vector<std::string> calls;
    std::vector<RecordedMessage> messages;
    std::string caption;  // the last one set
    std::vector<std::string> progressTexts, progressLabels;
    // Answers for OkCancel questions (Ok when empty) and input boxes ("" when empty).
    std::deque<MessageAnswer> answers;
    std::deque<std::string> inputs;
    std::vector<std::string> inputPrompts, inputTitles, inputDefaults;
    // Called at every ProcessPendingInput with its running number (from 1).
    std::function<void(int)> onPendingInput;
    int pendingInputCount = 0;

    std::vector<std::string> MessageTexts() const;
};

}  // namespace kelvane::test
