#include "support/run_binary.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace kelvane::test {

std::string KelvaneBinary() { return KELVANE_BINARY; }

RunResult RunKelvane(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
                     const std::string& cwd, const std::function<void(int pid)>& whileRunning) {
    std::vector<std::string> env;
    // A variable that extraEnv names is taken from there only.
    const auto overridden = [&extraEnv](const char* entry) {
        for (const auto& e : extraEnv) {
            const auto eq = e.find('=');
            if (eq != std::string::npos && std::strncmp(entry, e.c_str(), eq + 1) == 0) return true;
        }
        return false;
    };
    for (char** e = environ; *e; ++e) {
        if (overridden(*e)) continue;
        if (std::strncmp(*e, "DISPLAY=", 8) == 0 || std::strncmp(*e, "WAYLAND_DISPLAY=", 16) == 0 ||
            std::strncmp(*e, "XDG_CONFIG_HOME=", 16) == 0)
            continue;
        env.emplace_back(*e);
    }
    for (const auto& e : extraEnv) env.push_back(e);
    // The program stores its settings at shutdown: unless the test names a
    // configuration folder, each run gets a fresh one, never the real ~/.config.
    std::string configHome;
    bool namesConfigHome = false;
    for (const auto& e : extraEnv) namesConfigHome |= e.rfind("XDG_CONFIG_HOME=", 0) == 0;
    if (!namesConfigHome) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kelvane-config-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        configHome = pattern;
        env.push_back("XDG_CONFIG_HOME=" + configHome);
    }
    struct RemoveConfigHome {
        const std::string& path;
        ~RemoveConfigHome() {
            std::error_code ec;
            if (!path.empty()) std::filesystem::remove_all(path, ec);
        }
    } removeConfigHome{configHome};

    const std::string binary = KelvaneBinary();
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int pipeFd[2];
    if (pipe2(pipeFd, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 2);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = 0;
    int rc = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFd[1]);
    if (rc != 0) {
        close(pipeFd[0]);
        throw std::runtime_error("cannot start " + binary);
    }
    if (whileRunning) whileRunning(int(pid));
    RunResult result;
    char buf[4096];
    ssize_t n;
    while ((n = read(pipeFd[0], buf, sizeof buf)) > 0) result.stdErr.append(buf, std::size_t(n));
    close(pipeFd[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

}  // namespace kelvane::test
