#include "faults/fault_run.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

namespace kelvane::faults {
namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

std::string Drain(int fd) {
    std::string out;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, std::size_t(n));
    return out;
}

}  // namespace

bool CanDropPrivileges() { return ::geteuid() == 0; }

bool MountSmallFileSystem(const std::string& at, std::size_t bytes) {
    static const bool privateNamespace =
        ::unshare(CLONE_NEWNS) == 0 &&
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    if (!privateNamespace) return false;
    const std::string size = "size=" + std::to_string(bytes);
    return ::mount("tmpfs", at.c_str(), "tmpfs", 0, size.c_str()) == 0;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> ListLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const auto end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(start));
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

RunOutcome RunProgram(const std::vector<std::string>& args, const std::string& configHome,
                      const RunOptions& options) {
    std::vector<std::string> env{"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + configHome,
                                 "XDG_CONFIG_HOME=" + configHome, "LC_ALL=C.UTF-8",
                                 "TZ=Asia/Tokyo"};
    // Sanitizer settings of the build under test go through.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* v = std::getenv(name)) env.push_back(std::string(name) + "=" + v);
    for (const auto& e : options.env) {
        const auto name = e.substr(0, e.find('=') + 1);
        std::erase_if(env, [&](const std::string& old) { return old.rfind(name, 0) == 0; });
        env.push_back(e);
    }
    const std::string binary = KELVANE_BINARY;
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    // Output goes to unlinked temporary files: no pipe can fill and stall it.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    int execPipe[2];
    if (!out || !err || ::pipe2(execPipe, O_CLOEXEC) != 0) return {};

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(execPipe[0]);
        if (options.newSession) ::setsid();
        int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        ::dup2(::fileno(out), 1);
        ::dup2(::fileno(err), 2);
        if (options.asNobody) {
            if (::setgroups(0, nullptr) != 0 || ::setresgid(kNoGroup, kNoGroup, kNoGroup) != 0 ||
                ::setresuid(kNobody, kNobody, kNobody) != 0)
                ::_exit(126);
        }
        ::execve(binary.c_str(), argv.data(), envp.data());
        const char failed = 1;
        (void)!::write(execPipe[1], &failed, 1);
        ::_exit(127);
    }
    ::close(execPipe[1]);
    RunOutcome outcome;
    char failed = 0;
    outcome.notStarted = ::read(execPipe[0], &failed, 1) == 1;
    ::close(execPipe[0]);

    const auto begun = std::chrono::steady_clock::now();
    const auto deadline = begun + options.timeout;
    int status = 0;
    while (true) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (options.killAfter.count() > 0 &&
            std::chrono::steady_clock::now() >= begun + options.killAfter) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            outcome.timedOut = true;
            // Its own session is its own process group: nothing of it stays.
            ::kill(options.newSession ? -pid : pid, SIGKILL);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    if (outcome.exitCode == 126 && options.asNobody) outcome.notStarted = true;

    std::fflush(out);
    std::fflush(err);
    ::lseek(::fileno(out), 0, SEEK_SET);
    ::lseek(::fileno(err), 0, SEEK_SET);
    outcome.stdOut = Drain(::fileno(out));
    outcome.stdErr = Drain(::fileno(err));
    std::fclose(out);
    std::fclose(err);
    return outcome;
}

}  // namespace kelvane::faults
