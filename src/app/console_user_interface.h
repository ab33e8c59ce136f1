#pragma once
// The user interface without a window: messages go to stderr as
// "title: text"; a question is answered Cancel unless stdin is a terminal,
// where it is asked as y/n; an input box gives the empty text; the progress
// window is not shown.
#include <cstdio>

#include "engine/user_interface.h"

namespace kelvane {

class ConsoleUserInterface : public UserInterface {
public:
    // err: where messages go; in: where answers come from (when interactive).
    ConsoleUserInterface(std::FILE* err, std::FILE* in, bool interactive);

    MessageAnswer ShowMessage(const std::string& text, const std::string& title, MessageIcon icon,
                              MessageButtons buttons) override;
    std::string InputBox(const std::string& prompt, const std::string& title,
                         const std::string& defaultText) override;

private:
    std::FILE* m_err;
    std::FILE* m_in;
    bool m_interactive;
};

}  // namespace kelvane
