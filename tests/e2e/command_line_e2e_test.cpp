// The command line as a Linux user meets it: --help and --version, paths
// from the current folder, warnings for what is ignored, a job under a
// display that waits for nobody, and the progress line on a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/temp_tree.h"

namespace kelvane {
namespace {

using test::ReadWholeFile;
using test::RunKelvane;
using test::RunResult;
using test::TempTree;

using test::kTokyoUtf8Env;

TEST(CommandLineEndToEnd, HelpAndVersionAnswerOnStdoutAndTouchNothing) {
    TempTree t;
    const std::string config = t.Path("config");
    struct Case {
        std::vector<std::string> args;
        const char* locale;
        const char* begins;
    } cases[] = {
        {{"--help"}, "C.UTF-8", "Usage: kelvane [switch [value]]...\n"},
        {{"-h"}, "C.UTF-8", "Usage: kelvane"},
        {{"/?"}, "C.UTF-8", "Usage: kelvane"},
        {{"/f", "/tmp", "--help", "/auto"}, "C.UTF-8", "Usage: kelvane"},
        {{"--help"}, "ja_JP.UTF-8", "使い方: kelvane [スイッチ [値]]...\n"},
        {{"--version"}, "C.UTF-8", "kelvane 0.60.0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        // A display does not matter: nothing of the program starts.
        RunResult r = RunKelvane(
            c.args, {"LC_ALL=" + std::string(c.locale), "XDG_CONFIG_HOME=" + config, "DISPLAY=:0"});
        EXPECT_EQ(r.exitCode, 0) << r.stdErr;
        EXPECT_EQ(r.stdOut.rfind(c.begins, 0), 0u) << r.stdOut;
        EXPECT_EQ(r.stdErr, "");
        EXPECT_FALSE(std::filesystem::exists(config));  // the store was not touched
    }
}

TEST(CommandLineEndToEnd, RelativePathsAreTakenFromTheCurrentFolder) {
    TempTree t;
    t.File("work/in/a.txt", "abc");
    t.File("work/lists.ini",
           "[FileType]\nFileType=ゾルテム設定ファイル\n[Settings]\nHeads=ファイル名|\n");
    RunResult r = RunKelvane({"/s", "lists.ini", "/folder", "in", "/list", "./out.csv", "/auto"},
                             kTokyoUtf8Env, t.Path("work"));
    EXPECT_EQ(r.exitCode, 0) << r.stdErr;
    EXPECT_EQ(r.stdErr, "");
    EXPECT_EQ(ReadWholeFile(t.Path("work/out.csv")), "\"ファイル名\"\r\n\"a.txt\"\r\n");

    // A failure to open the list names it.
    r = RunKelvane({"/folder", "in", "/list", "no/out.csv", "/auto"}, kTokyoUtf8Env,
                   t.Path("work"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.stdErr.find(t.Path("work/no/out.csv") + ": No such file or directory"),
              std::string::npos)
        << r.stdErr;
}

TEST(CommandLineEndToEnd, IgnoredTokensAreWarnedOfAndTheRunGoesOn) {
    TempTree t;
    t.File("in/a.txt", "abc");
    RunResult r =
        RunKelvane({"stray", "/folder", t.Path("in"), "/list", t.Path("out.csv"), "/auto", "/w"},
                   kTokyoUtf8Env);
    EXPECT_EQ(r.exitCode, 0) << r.stdErr;
    EXPECT_EQ(r.stdErr,
              "kelvane: warning: \"stray\" is no switch; ignored\n"
              "kelvane: warning: \"/w\" needs a value after it; ignored\n");
    EXPECT_TRUE(std::filesystem::exists(t.Path("out.csv")));

    // In the locale's language, as --help; the run's own messages stay as they are.
    r = RunKelvane({"stray", "/folder", t.Path("gone"), "/list", t.Path("out.csv"), "/auto"},
                   {"TZ=Asia/Tokyo", "LC_ALL=ja_JP.UTF-8"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.stdErr,
              "kelvane: 警告: \"stray\" はスイッチではないので無視します\n"
              "ゾルテム: '" +
                  t.Path("gone") + "'\n存在するフォルダ名を入力して下さい。\n");
}

// A display of our own for one test: Xvfb picks a free number. It must not
// reset when a run's last connection closes: the next run would find it
// between two lives, its socket there and no server behind it.
class VirtualDisplay {
public:
    VirtualDisplay() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset",
                     "-screen", "0", "1024x768x24", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (::poll(&p, 1, 10000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.empty()) m_display = ":" + number;
    }
    ~VirtualDisplay() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string& Name() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

TEST(CommandLineEndToEnd, AnUnattendedRunUnderADisplayWaitsForNobody) {
    VirtualDisplay display;
    if (display.Name().empty()) GTEST_SKIP() << "Xvfb cannot be started here";
    TempTree t;
    t.File("in/a.txt", "abc");
    const auto start = std::chrono::steady_clock::now();
    RunResult r = RunKelvane({"/folder", t.Path("missing"), "/list", t.Path("out.csv"), "/auto"},
                             {"LC_ALL=C.UTF-8", "DISPLAY=" + display.Name(), "QT_QPA_PLATFORM=xcb",
                              "XDG_RUNTIME_DIR=" + t.Root()});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1) << r.stdErr;
    EXPECT_NE(r.stdErr.find("ゾルテム: '" + t.Path("missing") +
                            "'\n存在するフォルダ名を入力して下さい。"),
              std::string::npos)
        << r.stdErr;

    // A setting file that does not load, before /auto is even read, waits
    // for nobody either.
    r = RunKelvane(
        {"/s", t.Path("none.ini"), "/folder", t.Path("in"), "/list", t.Path("out.csv"), "/auto"},
        {"LC_ALL=C.UTF-8", "DISPLAY=" + display.Name(), "QT_QPA_PLATFORM=xcb",
         "XDG_RUNTIME_DIR=" + t.Root()});
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1) << r.stdErr;
    EXPECT_NE(r.stdErr.find("設定ファイルの読み込みに失敗しました。"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(t.Path("out.csv")));
}

// Runs the program with stderr (and stdout) on a new terminal; returns what
// the terminal received and sets exitCode.
std::string RunOnTerminal(const std::vector<std::string>& args, const std::string& configHome,
                          int& exitCode) {
    winsize size{};
    size.ws_col = 100;
    size.ws_row = 30;
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, STDIN_FILENO);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        ::setenv("TZ", "Asia/Tokyo", 1);
        ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        std::vector<std::string> all{test::KelvaneBinary()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    std::string seen;
    char buf[4096];
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 60000) != 1) break;
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) break;  // EIO once the program has ended
        seen.append(buf, std::size_t(n));
    }
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return seen;
}

TEST(CommandLineEndToEnd, ALongRunShowsAProgressLineOnATerminalOnly) {
    TempTree t;
    // MD2 reads about 10 MB/s: this takes long enough for the line to show.
    t.File("in/big.bin", std::string(std::size_t(12) << 20, 'x'));
    t.File("in/small.txt", "abc");
    t.File("md2.ini",
           "[FileType]\nFileType=ゾルテム設定ファイル\n[Settings]\nHeads=ファイル名|MD2|\n");
    const std::vector<std::string> args = {"/s",    t.Path("md2.ini"), "/folder", t.Path("in"),
                                           "/list", t.Path("out.csv"), "/auto"};
    int exitCode = -1;
    const std::string terminal = RunOnTerminal(args, t.Path("config"), exitCode);
    EXPECT_EQ(exitCode, 0) << terminal;
    EXPECT_NE(terminal.find("\r"), std::string::npos) << terminal;
    EXPECT_NE(terminal.find(" MiB"), std::string::npos) << terminal;
    // The count from the start, the folder, and the file the row waits for.
    EXPECT_NE(terminal.find("\r0個のファイルを追加  "), std::string::npos) << terminal;
    EXPECT_TRUE(std::regex_search(
        terminal, std::regex("/in/を検索中…  big\\.bin を読み込み中… \\d+%\x1b\\[K")))
        << terminal;
    // Erased at the end: the last thing on the terminal is the erase.
    EXPECT_EQ(terminal.size() >= 4 ? terminal.substr(terminal.size() - 4) : terminal, "\r\x1b[K");
    EXPECT_EQ(ReadWholeFile(t.Path("out.csv")).find('\x1b'), std::string::npos);

    // stderr that is no terminal gets no progress line.
    RunResult r = RunKelvane(args, kTokyoUtf8Env);
    EXPECT_EQ(r.exitCode, 0) << r.stdErr;
    EXPECT_EQ(r.stdErr, "");
}

}  // namespace
}  // namespace kelvane
