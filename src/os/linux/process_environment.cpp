/*
 * Prepares the standard descriptors and signals of the process and answers questions about its
 * surroundings: its executable, terminal, display and folders. An interrupt travels through
 * g_interruptFlag, which points to a flag of the caller's that OnInterrupt sets. DisplayAvailable
 * takes the display names from the environment and tests each by a real connection, with Answers
 * doing the work for Unix sockets and TCP alike. Paths that come from the system pass through
 * NameFromSystem before they are returned.
 */
#include "os/process_environment.h"

#include <fcntl.h>
#include <limits.h>
#include <netdb.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os/locale_text.h"

namespace kelvane::os {

// A closed 0, 1 or 2 would be given to the next file opened, and text meant for stderr could then
// land in that file. So this has to run before other files are opened.
void OpenMissingStandardDescriptors() {
    // The order must be ascending, as each open relies on the lower numbers being taken.
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is fd itself: the ones below are open.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

// With these signals ignored, a write to a closed pipe fails with EPIPE and one beyond the file
// size limit with EFBIG, where the default would end the process.
void IgnoreWriteSignals() {
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
}

// The link in /proc comes first. argv0 serves only when it has a slash, because a bare name was
// found through PATH and says nothing of the folder.
std::string ExecutableFolder(const char* argv0) {
    std::string path;
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
        // readlink does not terminate the text, so its length comes from n.
        path.assign(buf, std::size_t(n));
    } else if (argv0 && std::strchr(argv0, '/')) {
        char real[PATH_MAX];
        path = realpath(argv0, real) ? real : argv0;
    }
    path = NameFromSystem(path);
    const auto slash = path.rfind('/');
    // An empty path, when neither source gave one, also ends here as the current folder.
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

namespace {

// Not owned: the flag must outlive the handlers that store into it.
std::atomic<bool>* g_interruptFlag = nullptr;
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

// Runs in signal context, so it may do no more than async-signal-safe work: a lock-free store and
// a call of signal. The reset is per signal: after a SIGINT, a first SIGTERM still only sets the
// flag.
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
    // Restartable system calls resume after the handler instead of failing with EINTR, so the work
    // notices the interrupt by looking at the flag.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool StdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

// Gives 0 when the width is unknown, as when stderr is not a terminal.
int StderrColumns() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

namespace {

// Whether a stream socket at that address accepts a connection within a
// short time.
bool Answers(int family, const sockaddr* address, socklen_t length) {
    int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    bool ok = ::connect(fd, address, length) == 0;
    // The connection is still under way. The socket turns writable when it succeeds and also when
    // it fails, so SO_ERROR has to tell which; the wait ends after 2000 ms.
    if (!ok && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof error;
        ok = ::poll(&p, 1, 2000) == 1 &&
             ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    ::close(fd);
    return ok;
}

// An abstract name starts with a zero byte and is delimited by the length alone, while a path
// counts its terminating zero. For the 17 characters of /tmp/.X11-unix/X0 both come to 20: 2 for
// the family, 17 for the name and 1 for the zero.
bool UnixSocketAnswers(const std::string& path, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    // Using >= keeps one byte free for the terminating zero of a path.
    if (path.empty() || path.size() + offset >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const auto length =
        socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    return Answers(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), length);
}

// DISPLAY is [host]:number[.screen]; a local one is the socket of the X
// server, a remote one its TCP port.
bool XDisplayAnswers(const std::string& display) {
    if (!display.empty() && display[0] == '/') return UnixSocketAnswers(display, false);
    // The last colon separates the number, so a host may contain colons itself. "host:10.0" gives
    // host "host", number "10" and port 6010.
    const auto colon = display.rfind(':');
    if (colon == std::string::npos) return false;
    const std::string host = display.substr(0, colon);
    std::string number = display.substr(colon + 1);
    number = number.substr(0, number.find('.'));
    // Digits only, and at most five of them, so std::stoi below can neither throw nor overflow.
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos ||
        number.size() > 5)
        return false;
    if (host.empty() || host == "unix") {
        const std::string socket = "/tmp/.X11-unix/X" + number;
        return UnixSocketAnswers(socket, true) || UnixSocketAnswers(socket, false);
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(6000 + std::stoi(number));
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return false;
    bool ok = false;
    // A host may have several addresses; the first that answers ends the search, and each silent
    // one can cost the full wait.
    for (addrinfo* a = found; a && !ok; a = a->ai_next)
        ok = Answers(a->ai_family, a->ai_addr, a->ai_addrlen);
    ::freeaddrinfo(found);
    return ok;
}

// A relative name is a socket in XDG_RUNTIME_DIR. The display must not be empty, which
// DisplayAvailable checks first.
bool WaylandDisplayAnswers(const std::string& display) {
    if (display[0] == '/') return UnixSocketAnswers(display, false);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && *runtime && UnixSocketAnswers(std::string(runtime) + "/" + display, false);
}

}  // namespace

bool DisplayAvailable() {
    // A display named in the environment counts only when it answers: a job
    // started with a stale DISPLAY (a closed X forwarding, a session long
    // gone) must run on the console, not abort in the window system.
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    // Wayland is tried only when no X display answered.
    return (x && *x && XDisplayAnswers(x)) || (w && *w && WaylandDisplayAnswers(w));
}

std::string ExecutablePath() {
    std::string buf(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0) return "";
    buf.resize(static_cast<size_t>(n));
    return NameFromSystem(buf);
}

std::string CurrentFolder() {
    // With a null buffer and size 0, glibc allocates as much as the path needs, and the caller has
    // to free it.
    char* cwd = ::getcwd(nullptr, 0);
    if (!cwd) return "";
    std::string out = NameFromSystem(cwd);
    std::free(cwd);
    return out;
}

namespace {

// $variable when it names an absolute path, else fallback under the home
// folder, as the XDG base directories are found.
std::string UserFolder(const char* variable, const char* fallback) {
    // A relative value is passed over as if the variable were not set.
    const char* xdg = std::getenv(variable);
    if (xdg && xdg[0] == '/') return NameFromSystem(xdg);
    const char* home = std::getenv("HOME");
    std::string h = home && home[0] ? home : "";
    if (h.empty()) {
        // The user database stands in when HOME is unset or empty.
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) h = pw->pw_dir;
    }
    return NameFromSystem(h) + fallback;
}

}  // namespace

std::string UserConfigFolder() { return UserFolder("XDG_CONFIG_HOME", "/.config"); }

std::string UserCacheFolder() { return UserFolder("XDG_CACHE_HOME", "/.cache"); }

}  // namespace kelvane::os
