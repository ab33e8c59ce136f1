#pragma once
// Running the real program the way hostile conditions meet it: in a session
// of its own without a terminal, as an unprivileged user, with a time limit,
// and with its output kept for the test.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/run_binary.h"

namespace kelvane::faults {

struct RunOptions {
    std::vector<std::string> env;  // "NAME=value", added to a minimal environment
    bool newSession = true;        // setsid: no controlling terminal
    bool asNobody = false;         // nobody:nogroup, no supplementary groups
    std::chrono::seconds timeout{120};
    // When set, the program is killed with SIGKILL after this long.
    std::chrono::microseconds killAfter{0};
    // Resource limits set in the child (see test::RunOptions::limits).
    std::vector<std::pair<int, unsigned long>> limits;
    // Called with the process id once the program has started.
    std::function<void(int pid)> whileRunning;
    // The program runs on the first processor alone (one worker).
    bool oneProcessor = false;
};

// What a run did (exit code, signal, time-out, output).
using RunOutcome = test::RunResult;

// Runs the program under test with args. The environment holds only PATH,
// HOME and XDG_CONFIG_HOME (pointed at configHome), LC_ALL=C.UTF-8,
// TZ=Asia/Tokyo, then options.env (which may override them); no DISPLAY, no
// WAYLAND_DISPLAY. stdin is /dev/null.
RunOutcome RunProgram(const std::vector<std::string>& args, const std::string& configHome,
                      const RunOptions& options = {});

// Whether this process may change to another user (root).
bool CanDropPrivileges();

// Mounts a tmpfs of that many bytes at `at`, in a mount namespace of this
// test process alone (made on first use), so that it goes when the process
// ends, whatever happens to the test. False where we may not (not root).
bool MountSmallFileSystem(const std::string& at, std::size_t bytes);

// Binds folder `from` at `at` in the same private mount namespace; false
// where we may not. Undo with Unmount.
bool BindMount(const std::string& from, const std::string& at);
void Unmount(const std::string& at);

// Lines of a list file split at CR LF (the last one without its line end).
std::vector<std::string> ListLines(const std::string& bytes);

}  // namespace kelvane::faults
