#pragma once
// Work run in forked child processes at once, for the tests of what several
// processes do to one file.
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

namespace kelvane::test {

// Runs body(index) for index 0..count-1, each in a child process of its own,
// all at once; body's return is the child's exit code. Returns the exit codes
// in index order (255 for a child that did not exit normally).
inline std::vector<int> RunInChildren(int count, const std::function<int(int index)>& body) {
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) ::_exit(body(i));
        children.push_back(pid);
    }
    std::vector<int> codes;
    for (pid_t pid : children) {
        int status = 0;
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
            codes.push_back(255);
        else
            codes.push_back(WEXITSTATUS(status));
    }
    return codes;
}

// The same for one child.
inline int RunInChild(const std::function<int()>& body) {
    return RunInChildren(1, [&](int) { return body(); })[0];
}

}  // namespace kelvane::test
