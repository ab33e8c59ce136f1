#pragma once
// A user interface that answers every question with Cancel and shows nothing:
// what the fuzz targets hand to code that may talk to the user.
#include "engine/user_interface.h"

namespace kelvane {

class NullUserInterface : public UserInterface {
public:
    MessageAnswer ShowMessage(const std::string&, const std::string&, MessageIcon,
                              MessageButtons) override {
        ++messages;
        return MessageAnswer::Cancel;
    }
    std::string InputBox(const std::string&, const std::string&, const std::string&) override {
        return {};
    }

    int messages = 0;
};

}  // namespace kelvane
