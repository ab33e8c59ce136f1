#pragma once
// Starting other programs, and facts about our own process.
#include <functional>
#include <string>
#include <vector>

#include "core/result.h"
#include "core/thread_start.h"

namespace kelvane::os {

// One program to start. program is a path, or a bare name looked up on PATH.
// arguments are argv[1..], each handed over exactly as given (no shell ever
// sees them). An empty workingFolder keeps ours.
struct SpawnRequest {
    std::string program;
    std::vector<std::string> arguments;
    std::string workingFolder;
    // Called once the program has ended, on the thread that waited for it,
    // with its exit status (128 + the signal's number when a signal ended
    // it); never called when no thread could wait for it.
    std::function<void(int status)> onExit = {};
};

// Starts the program and returns at once with its process id; it is not
// waited for. The child gets stdin from /dev/null, default signal handling
// and a session of its own, so closing our terminal does not end it. A
// failure to start it (missing, not executable, working folder missing) is
// reported here: exec errors come back synchronously through posix_spawn.
// Finished children are reaped by a small thread per child that waits for
// that one process id only, so no zombie stays behind and no other wait in
// the process (and no SIGCHLD disposition) is disturbed. When that thread
// cannot start (startWaiter: the seam for tests), the child is still started
// and is reaped by the next call once it has ended.
Result<int> SpawnDetached(const SpawnRequest& request, const ThreadStarter& startWaiter = {});

// Whether a program of that name can be started: a path that names an
// executable regular file, or a bare name found as one on PATH.
bool CanExecute(const std::string& program);

}  // namespace kelvane::os
