#pragma once
// The platform's way of starting a tool: a program, a document or a folder
// with a verb, its arguments and a working folder.
#include <functional>
#include <string>
#include <vector>

namespace kelvane {

struct ShellRequest {
    std::string operation;               // "open", "print", "explore"; empty is "open"
    std::string file;                    // the target, symbols expanded
    std::vector<std::string> arguments;  // for a program, each one argument
    std::string folder;                  // working folder; empty keeps ours
    // Open the file with the program its type is associated with, even when
    // it could be run itself (a list file is data, never a program).
    bool asDocument = false;
    // Called once, on a thread of its own, when the desktop's helper that
    // opens the target was started but ended with a failure (no program for
    // the type, a browser that would not start). A failure the platform
    // reports at once makes Execute give false instead.
    std::function<void()> onOpenerFailed = {};
};

class ShellAction {
public:
    virtual ~ShellAction() = default;
    // True when the target was started; it is not waited for.
    virtual bool Execute(const ShellRequest& request) = 0;
};

// Programs are started directly (posix_spawn, never through a shell);
// documents, folders and addresses are opened with xdg-open ("open" and
// "explore", which wants a folder) and printed with lp ("print"). A target
// that does not exist, a verb it does not take or a helper that cannot be
// started gives false. A relative target is taken from our current folder.
class SystemShellAction : public ShellAction {
public:
    bool Execute(const ShellRequest& request) override;
};

}  // namespace kelvane
