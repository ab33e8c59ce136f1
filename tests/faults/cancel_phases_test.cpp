#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "faults/fault_run.h"
#include "support/temp_tree.h"

namespace kelvane::faults {
namespace {

using Clock = std::chrono::steady_clock;
using test::TempTree;

// Folders of folders, many of them: long to scan and to total on one
// processor.
void ManyFolders(const std::string& at, int outer, int inner) {
    ASSERT_EQ(::mkdir(at.c_str(), 0755), 0);
    for (int i = 0; i < outer; ++i) {
        const std::string d = at + "/d" + std::to_string(i);
        ASSERT_EQ(::mkdir(d.c_str(), 0755), 0);
        for (int j = 0; j < inner; ++j)
            ASSERT_EQ(::mkdir((d + "/e" + std::to_string(j)).c_str(), 0755), 0);
    }
}

// Patterns that match none of the names and cannot be told by a name's end
// alone, so that matching them takes seconds (one argument holds 128 KiB).
std::string ManyPatterns(int count) {
    std::string patterns;
    for (int i = 0; i < count; ++i)
        patterns += (i ? ";*?*?*?*?*?*?*q" : "*?*?*?*?*?*?*q") + std::to_string(i);
    return patterns;
}

// SIGTERM in each long phase of a run stops it at once (well within the
// second that is asked; two here, for a loaded machine), with the exit
// status of a cancelled run, on many processors and on one.
TEST(CancelPhases, ATerminationRequestIsHeardInEveryPhase) {
    TempTree t;
    const std::string home = t.Folder("home");
    ManyFolders(t.Path("wide"), 300, 200);
    t.Folder("files");
    for (int i = 0; i < 20000; ++i) {
        const int fd = ::open(t.Path("files/f" + std::to_string(i) + ".txt").c_str(),
                              O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    const std::string big = t.File("big/big.bin", "x");
    ASSERT_EQ(::truncate(big.c_str(), off_t(4) << 30), 0);
    const std::string list = t.Path("list.csv");
    const struct Case {
        const char* phase;
        std::vector<std::string> args;
        bool oneProcessor;
        std::chrono::milliseconds after;
    } cases[] = {
        {"scan",
         {"/folder", t.Path("wide"), "/subfolder", "/c", "ファイル名|ディレクトリ内の全ファイル数"},
         true,
         std::chrono::milliseconds(150)},
        {"directory totals",
         {"/folder", t.Path("."), "/r", "0", "/c", "ファイル名|ディレクトリ内の全ファイル数"},
         true,
         std::chrono::milliseconds(150)},
        {"listing, many patterns",
         {"/folder", t.Path("files"), "/w", ManyPatterns(6000)},
         false,
         std::chrono::milliseconds(800)},
        {"listing, many patterns, one processor",
         {"/folder", t.Path("files"), "/w", ManyPatterns(6000)},
         true,
         std::chrono::milliseconds(800)},
        {"large file",
         {"/folder", t.Path("big"), "/c", "ファイル名|MD5|CRC32"},
         false,
         std::chrono::milliseconds(500)},
        {"large file, one processor",
         {"/folder", t.Path("big"), "/c", "ファイル名|MD5|CRC32"},
         true,
         std::chrono::milliseconds(500)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"/list", list, "/auto"});
        Clock::time_point signalled;
        RunOptions options;
        options.oneProcessor = c.oneProcessor;
        options.timeout = std::chrono::seconds(60);
        options.whileRunning = [&](int pid) {
            usleep(useconds_t(std::chrono::microseconds(c.after).count()));
            signalled = Clock::now();
            ::kill(pid, SIGTERM);
        };
        RunOutcome r = RunProgram(args, home, options);
        const auto took = Clock::now() - signalled;
        EXPECT_EQ(r.exitCode, 1) << r.stdErr;
        EXPECT_LT(took, std::chrono::seconds(2))
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    }
}

// Ctrl+C while a huge file is read keeps every row finished before it: the
// small files before it in its folder, or in a folder before its own.
TEST(CancelPhases, AnInterruptKeepsEveryRowFinishedBeforeTheFileBeingRead) {
    TempTree t;
    const std::string home = t.Folder("home");
    for (const std::string folder : {"one", "two/a"})
        for (int i = 0; i < 20; ++i)
            t.File(folder + "/f" + std::to_string(10 + i) + ".txt", std::to_string(i));
    for (const std::string big : {"one/zz_big.bin", "two/b/big.bin"})
        ASSERT_EQ(::truncate(t.File(big).c_str(), off_t(64) << 30), 0);
    const std::string list = t.Path("list.csv");
    const struct Case {
        const char* what;
        std::vector<std::string> args;
    } cases[] = {
        {"the big file after the small ones", {"/folder", t.Path("one")}},
        {"the big file in a later folder", {"/folder", t.Path("two"), "/subfolder"}},
    };
    for (const Case& c : cases) {
        for (bool oneProcessor : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (oneProcessor ? ", one processor" : ""));
            std::vector<std::string> args = c.args;
            args.insert(args.end(), {"/c", "ファイル名|SHA256", "/list", list, "/auto"});
            RunOptions options;
            options.oneProcessor = oneProcessor;
            options.timeout = std::chrono::seconds(60);
            options.whileRunning = [](int pid) {
                usleep(1'500'000);
                ::kill(pid, SIGINT);
            };
            RunOutcome r = RunProgram(args, home, options);
            EXPECT_EQ(r.exitCode, 1) << r.stdErr;
            std::vector<std::string> want = {"\"ファイル名\",\"SHA256\""};
            for (int i = 0; i < 20; ++i)
                want.push_back("\"f" + std::to_string(10 + i) + ".txt\",\"");
            std::vector<std::string> lines = ListLines(test::ReadWholeFile(list));
            if (!lines.empty() && lines.back().empty()) lines.pop_back();
            ASSERT_EQ(lines.size(), want.size()) << test::ReadWholeFile(list);
            for (std::size_t i = 0; i < want.size(); ++i) {
                EXPECT_EQ(lines[i].rfind(want[i], 0), 0u) << lines[i];
                // Every checksum kept is whole.
                if (lines[i].find(".txt") != std::string::npos) {
                    EXPECT_EQ(lines[i].size(), want[i].size() + 64 + 1) << lines[i];
                }
            }
        }
    }
}

}  // namespace
}  // namespace kelvane::faults
