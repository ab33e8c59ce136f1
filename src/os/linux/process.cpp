/*
 * Starts programs that run on while the caller continues, and tells whether a program name could
 * be run at all. SpawnDetached converts the words, gives the child a session and default signals
 * of its own, and leaves it to a thread that waits for it and reports its exit status. If that
 * thread cannot be started, the pid goes to g_unwaited, and later SpawnDetached calls poll it
 * through ReapUnwaited. That list is shared between callers and is touched only under
 * g_unwaitedMutex.
 */
#include "os/process.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "os/locale_text.h"
#include "os/system_error.h"

extern char** environ;

namespace kelvane::os {

namespace {

bool IsExecutableFile(const std::string& path) {
    struct stat st;
    return ::stat(SystemPath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(SystemPath(path).c_str(), X_OK) == 0;
}

// Children started without a thread of their own waiting for them.
std::mutex g_unwaitedMutex;
std::vector<pid_t> g_unwaited;

void ReapUnwaited() {
    std::lock_guard lock(g_unwaitedMutex);
    std::erase_if(g_unwaited, [](pid_t pid) {
        int status;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        // waitpid returns 0 while the child still runs, so it stays listed. ECHILD means there is
        // nothing left to wait for, so the entry goes too.
        return done == pid || (done < 0 && errno == ECHILD);
    });
}

}  // namespace

bool CanExecute(const std::string& program) {
    if (program.empty()) return false;
    // A name with a slash is tested as a path and PATH is not consulted, the same split that
    // SpawnDetached makes.
    if (program.find('/') != std::string::npos) return IsExecutableFile(program);
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        size_t colon = dirs.find(':', start);
        // For the last entry the count is npos, which takes the rest. "/bin::/opt" yields "/bin",
        // "" and "/opt".
        const std::string dir =
            dirs.substr(start, colon == std::string::npos ? colon : colon - start);
        // An empty entry of PATH is the current folder.
        if (IsExecutableFile((dir.empty() ? std::string(".") : dir) + "/" + program)) return true;
        if (colon == std::string::npos) return false;
        start = colon + 1;
    }
}

Result<int> SpawnDetached(const SpawnRequest& request, const ThreadStarter& startWaiter) {
    ReapUnwaited();
    if (request.program.empty()) return ErrorFromNumber(ENOENT);
    // Arguments and folders go out in the locale's code page, as names do.
    std::vector<std::string> words;
    // argv points into these strings, so words must not grow or change once the pointers are
    // taken, and must live until the spawn returns.
    words.reserve(request.arguments.size() + 1);
    words.push_back(NameToSystem(request.program));
    for (const auto& a : request.arguments) words.push_back(NameToSystem(a));
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const std::string workingFolder = NameToSystem(request.workingFolder);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // The child reads end of file at once instead of competing for the caller's input. Its output
    // and error streams are inherited.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (!request.workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    // Ignored signals and the signal mask survive an exec, so without these two settings the child
    // would start with whatever this process ignores or blocks.
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    // The new session has no controlling terminal, so a Ctrl+C typed at the caller's terminal does
    // not reach the child.
    posix_spawnattr_setflags(&attr,
                             POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);

    pid_t pid = 0;
    const bool search = request.program.find('/') == std::string::npos;
    int rc = search ? posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ)
                    : posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns the error number itself, so errno is not consulted here.
    if (rc != 0) return ErrorFromNumber(rc);

    try {
        // The callback is copied, since the request may be gone by the time the child ends. It
        // runs on the waiting thread, not on the caller's.
        StartThread(startWaiter, [pid, onExit = request.onExit] {
            int status = 0;
            int waited;
            while ((waited = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
            }
            if (!onExit || waited != pid) return;
            // A child ended by a signal is reported as shells do it: SIGKILL, number 9, gives 137.
            onExit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        }).detach();
    } catch (...) {
        // No thread to wait for it (the process is at its thread limit): the
        // child is reaped by a later call instead.
        std::lock_guard lock(g_unwaitedMutex);
        // The child is already running, so the call still succeeds, but onExit is not called for
        // it.
        g_unwaited.push_back(pid);
    }
    return static_cast<int>(pid);
}

}  // namespace kelvane::os
