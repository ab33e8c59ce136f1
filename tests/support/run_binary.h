#pragma once
// Runs the built program with arguments and environment and captures what it
// did: the one runner of the end-to-end and the fault tests.
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kelvane::test {

struct RunResult {
    int exitCode = -1;        // -1 when it did not end by exit
    int signal = 0;           // the signal that ended it
    bool timedOut = false;    // killed after the time limit
    bool notStarted = false;  // exec failed (as nobody: the binary is out of reach)
    std::string stdOut, stdErr;
};

struct RunOptions {
    std::vector<std::string> env;  // the whole environment, "NAME=value"
    std::string cwd;               // the working folder ("" keeps the current one)
    bool newSession = false;       // setsid: no controlling terminal
    bool asNobody = false;         // nobody:nogroup, no supplementary groups
    std::chrono::seconds timeout{120};
    // When set, the program is killed with SIGKILL after this long.
    std::chrono::microseconds killAfter{0};
    // Resource limits (RLIMIT_NOFILE, RLIMIT_NPROC, ...) set, soft and hard,
    // in the child just before it becomes the program (after asNobody).
    std::vector<std::pair<int, unsigned long>> limits;
    // When given, called with the process id once the program has started,
    // before its end is awaited.
    std::function<void(int pid)> whileRunning;
};

// Runs program with args (not through a shell), stdin from /dev/null. Its
// output goes to unlinked temporary files, so no pipe can fill and stall it,
// nor a child it leaves running hold the test up.
RunResult RunBinary(const std::string& program, const std::vector<std::string>& args,
                    const RunOptions& options);

// The environment of the end-to-end runs whose lists hold times and
// Japanese text: Tokyo time and a UTF-8 locale.
inline const std::vector<std::string> kTokyoUtf8Env = {"TZ=Asia/Tokyo", "LC_ALL=C.UTF-8"};

// Runs KELVANE_BINARY with this process's environment, extraEnv
// ("NAME=value") added, DISPLAY and WAYLAND_DISPLAY removed, and a fresh
// configuration folder unless extraEnv names XDG_CONFIG_HOME.
RunResult RunKelvane(const std::vector<std::string>& args,
                     const std::vector<std::string>& extraEnv = {}, const std::string& cwd = {},
                     const std::function<void(int pid)>& whileRunning = {});

// The path of the program under test.
std::string KelvaneBinary();

}  // namespace kelvane::test
