#pragma once
// Runs the built program with arguments and environment and captures what it did.
#include <functional>
#include <string>
#include <vector>

namespace kelvane::test {

struct RunResult {
    int exitCode = -1;  // -1 when it did not end normally
    std::string stdErr;
};

// Runs KELVANE_BINARY with args (not through a shell), stdin from /dev/null,
// extraEnv ("NAME=value") added to the environment, DISPLAY and
// WAYLAND_DISPLAY removed. cwd: the working folder ("" keeps the current one).
// whileRunning, when given, is called with the process id once the program
// has started, before its end is awaited.
RunResult RunKelvane(const std::vector<std::string>& args,
                     const std::vector<std::string>& extraEnv = {}, const std::string& cwd = {},
                     const std::function<void(int pid)>& whileRunning = {});

// The path of the program under test.
std::string KelvaneBinary();

}  // namespace kelvane::test
