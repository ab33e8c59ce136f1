/*
 * Answers questions about the running process from /proc, the environment and the terminal, and
 * turns interrupt signals into a flag. The handler can reach the caller's flag only through a
 * file-level pointer, which is why the flag must outlive it.
 */
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/process_info.h"

namespace kelvane::platform {

std::string ExecutableFolder(const char* argv0) {
    std::string path;
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
        // readlink adds no final NUL, so the length has to come from n.
        path.assign(buf, std::size_t(n));
    } else if (argv0 && std::strchr(argv0, '/')) {
        char real[PATH_MAX];
        path = realpath(argv0, real) ? real : argv0;
    }
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // A program directly under the root, such as "/tool", would otherwise give an empty folder.
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

namespace {

std::atomic<bool>* g_interruptFlag = nullptr;
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void OnInterrupt(int signalNumber) {
    if (g_interruptFlag) g_interruptFlag->store(true);
    signal(signalNumber, SIG_DFL);  // the next one ends the process
}

}  // namespace

void CancelOnInterrupt(std::atomic<bool>& flag) {
    // Set before the handlers are installed, so that a signal arriving at once finds the flag.
    g_interruptFlag = &flag;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // Lets interrupted calls such as read resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool StdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool DisplayAvailable() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

}  // namespace kelvane::platform
