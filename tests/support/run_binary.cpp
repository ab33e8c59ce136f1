/*
 * Starts a program with fork and execve, waits for it by polling, and turns its end into a
 * RunResult. A close-on-exec pipe tells a failed start from a program that ran, and two temporary
 * files collect the output, read back only after the wait. RunKelvane builds the environment and a
 * configuration folder, then hands over to RunBinary.
 */
#include "support/run_binary.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

#include "support/temp_tree.h"

extern char** environ;

namespace kelvane::test {
namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

// Reads from the start through the descriptor. The child shares the file offset, which its writes
// have moved, so the seek is needed. 100000 bytes arrive as 65536, then 34464, then 0 ends the
// loop.
std::string Drain(std::FILE* file) {
    std::fflush(file);
    ::lseek(::fileno(file), 0, SEEK_SET);
    std::string out;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(::fileno(file), buf, sizeof buf)) > 0) out.append(buf, std::size_t(n));
    return out;
}

}  // namespace

std::string KelvaneBinary() { return KELVANE_BINARY; }

RunResult RunBinary(const std::string& program, const std::vector<std::string>& args,
                    const RunOptions& options) {
    // The pointers refer to the caller's strings, which must stay unchanged until the fork; execve
    // needs the closing null.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env = options.env;
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    // A successful execve closes the write end, so the parent reads end of file; a failed one
    // leaves the child to send one byte.
    int execPipe[2];
    if (!out || !err || ::pipe2(execPipe, O_CLOEXEC) != 0) {
        if (out) std::fclose(out);
        if (err) std::fclose(err);
        RunResult failed;
        failed.notStarted = true;
        return failed;
    }

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(execPipe[0]);
        if (options.newSession) ::setsid();
        int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        ::dup2(::fileno(out), 1);
        ::dup2(::fileno(err), 2);
        // Groups go first, because after the user id is dropped the process may no longer change
        // them. Real, effective and saved ids are all set, so the old ones cannot be taken back.
        if (options.asNobody) {
            if (::setgroups(0, nullptr) != 0 || ::setresgid(kNoGroup, kNoGroup, kNoGroup) != 0 ||
                ::setresuid(kNobody, kNobody, kNobody) != 0)
                ::_exit(126);
        }
        for (const auto& [resource, value] : options.limits) {
            const rlimit limit{rlim_t(value), rlim_t(value)};
            if (::setrlimit(resource, &limit) != 0) ::_exit(126);
        }
        // A folder that cannot be entered skips execve and is reported like a failed start. execve
        // returns only on failure.
        if (options.cwd.empty() || ::chdir(options.cwd.c_str()) == 0)
            ::execve(program.c_str(), argv.data(), envp.data());
        const char failed = 1;
        (void)!::write(execPipe[1], &failed, 1);
        ::_exit(127);
    }
    ::close(execPipe[1]);
    RunResult result;
    char failed = 0;
    // Blocks until the child has become the program or ended. The parent's own write end must be
    // closed by now, or end of file would never come.
    result.notStarted = pid < 0 || ::read(execPipe[0], &failed, 1) == 1;
    ::close(execPipe[0]);

    int status = 0;
    if (pid > 0) {
        // Runs before the clock starts, so time spent in the callback counts towards neither
        // killAfter nor the timeout.
        if (options.whileRunning && !result.notStarted) options.whileRunning(int(pid));
        const auto begun = std::chrono::steady_clock::now();
        const auto deadline = begun + options.timeout;
        while (true) {
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid) break;
            if (done < 0 && errno != EINTR) break;
            // A wanted kill is not a timeout: with killAfter at 5000, the child gets SIGKILL once
            // 5 ms have passed, signal is set, and exitCode stays -1 with timedOut false.
            if (options.killAfter.count() > 0 &&
                std::chrono::steady_clock::now() >= begun + options.killAfter) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                result.timedOut = true;
                // Its own session is its own process group: nothing of it stays.
                ::kill(options.newSession ? -pid : pid, SIGKILL);
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
        // 126 is the child's code for a failed change of user or limit, which sends no byte
        // through the pipe. Without those options it is simply the program's own exit code.
        if (result.exitCode == 126 && (options.asNobody || !options.limits.empty()))
            result.notStarted = true;
    }
    result.stdOut = Drain(out);
    result.stdErr = Drain(err);
    std::fclose(out);
    std::fclose(err);
    return result;
}

RunResult RunKelvane(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
                     const std::string& cwd, const std::function<void(int pid)>& whileRunning) {
    RunOptions options;
    options.cwd = cwd;
    options.whileRunning = whileRunning;
    // A variable that extraEnv names is taken from there only.
    const auto overridden = [&extraEnv](const char* entry) {
        // The comparison includes the equals sign: "TZ=Asia/Tokyo" replaces "TZ=UTC" but leaves
        // "TZDIR=/x" in place. An entry without one replaces nothing.
        for (const auto& e : extraEnv) {
            const auto eq = e.find('=');
            if (eq != std::string::npos && std::strncmp(entry, e.c_str(), eq + 1) == 0) return true;
        }
        return false;
    };
    for (char** e = environ; *e; ++e) {
        if (overridden(*e)) continue;
        // Only inherited values are dropped; a test can still pass its own through extraEnv.
        if (std::strncmp(*e, "DISPLAY=", 8) == 0 || std::strncmp(*e, "WAYLAND_DISPLAY=", 16) == 0 ||
            std::strncmp(*e, "XDG_CONFIG_HOME=", 16) == 0)
            continue;
        options.env.emplace_back(*e);
    }
    for (const auto& e : extraEnv) options.env.push_back(e);
    // The program stores its settings at shutdown: unless the test names a
    // configuration folder, each run gets a fresh one, never the real ~/.config.
    bool namesConfigHome = false;
    for (const auto& e : extraEnv) namesConfigHome |= e.rfind("XDG_CONFIG_HOME=", 0) == 0;
    // Lives until the function returns, so the folder outlasts the run and is removed right after
    // it.
    std::optional<TempTree> configHome;
    if (!namesConfigHome) {
        configHome.emplace();
        options.env.push_back("XDG_CONFIG_HOME=" + configHome->Root());
    }
    return RunBinary(KelvaneBinary(), args, options);
}

}  // namespace kelvane::test
