/*
 * Lets a test script the user's side of a run: the test fills the queues, calls the code, then
 * reads back what was recorded. Messages draw from one queue and input boxes from another, each
 * from the front, so entries must be queued in the order of the calls. Progress and window
 * enabling leave no trace here.
 */
#pragma once
// A UserInterface that records what the core says and answers questions
// from a queue (Cancel when the queue is empty).
#include <deque>
#include <string>
#include <vector>

#include "engine/user_interface.h"

namespace kelvane::test {

class MessageRecorder : public UserInterface {
public:
    struct Message {
        std::string text, title;
        MessageIcon icon;
        MessageButtons buttons;
    };
    std::vector<Message> messages;
    std::deque<MessageAnswer> answers;
    std::deque<std::string> inputs;
    int optionsChanged = 0;
    std::string caption;

    MessageAnswer ShowMessage(const std::string& text, const std::string& title, MessageIcon icon,
                              MessageButtons buttons) override {
        messages.push_back({text, title, icon, buttons});
        // A queued answer is used up by an Ok-only message too, so a test that mixes notices and
        // questions must queue an entry for both.
        if (answers.empty())
            return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
        MessageAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    // The arguments are not recorded, and an empty queue gives an empty text, not the caller's
    // default.
    std::string InputBox(const std::string&, const std::string&, const std::string&) override {
        if (inputs.empty()) return "";
        std::string s = inputs.front();
        inputs.pop_front();
        return s;
    }
    void OpenProgress() override {}
    void SetProgressText(const std::string&) override {}
    void SetProgressLabel(const std::string&) override {}
    void SetProgressBar(std::size_t, std::size_t) override {}
    void CloseProgress() override {}
    void ProcessPendingInput() override {}
    void EnableMainWindow(bool) override {}
    void OptionsChanged() override { ++optionsChanged; }
    void SetCaption(const std::string& text) override { caption = text; }

    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& m : messages) out.push_back(m.text);
        return out;
    }
};

}  // namespace kelvane::test
