#pragma once
// What the memory benchmarks share: a user interface that answers nothing
// and prints the messages, and the process's peak memory.
#include <sys/resource.h>

#include <cstdio>
#include <string>

#include "engine/user_interface.h"

namespace kelvane::bench {

class QuietUserInterface : public UserInterface {
public:
    MessageAnswer ShowMessage(const std::string& text, const std::string&, MessageIcon,
                              MessageButtons) override {
        std::fprintf(stderr, "%s\n", text.c_str());
        return MessageAnswer::Ok;
    }
    std::string InputBox(const std::string&, const std::string&, const std::string&) override {
        return {};
    }
};

// Peak resident memory of this process so far, in KiB.
inline long PeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace kelvane::bench
