#include <limits.h>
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
        path.assign(buf, std::size_t(n));
    } else if (argv0 && std::strchr(argv0, '/')) {
        char real[PATH_MAX];
        path = realpath(argv0, real) ? real : argv0;
    }
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool StdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool DisplayAvailable() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

}  // namespace kelvane::platform
