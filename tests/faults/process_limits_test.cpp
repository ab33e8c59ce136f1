// The whole program under the conditions a process can meet: resource
// limits, closed standard descriptors, a pipe nobody reads, a list path that
// names the settings themselves. Every run ends by itself, with a complete
// list or with exit status 1 and a message; none hangs or aborts.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "faults/fault_run.h"
#include "formats/office_builders.h"
#include "support/run_binary.h"
#include "support/temp_tree.h"

namespace kelvane {
namespace {

using faults::RunOptions;
using faults::RunOutcome;
using faults::RunProgram;
using test::ReadWholeFile;
using test::TempTree;

// A small tree with subfolders, readable by nobody, and a setting file that
// asks for checksums (so that files are read, on worker threads).
struct SmallTree {
    TempTree t;
    std::string in, home, settings, list;
    SmallTree() {
        in = t.Folder("in");
        for (int f = 0; f < 4; ++f)
            for (int i = 0; i < 8; ++i)
                t.File("in/d" + std::to_string(f) + "/e" + std::to_string(i) + "/f.txt",
                       std::string(std::size_t(100 + i), 'x'));
        home = t.Folder("home");
        settings = t.File("heads.ini",
                          "[FileType]\nFileType=ゾルテム設定ファイル\n[Settings]\n"
                          "Heads=ファイル名|サイズ（バイト）|MD5|CRC32|\nSubdirChk=1\n");
        t.Folder("out");
        ::chmod(t.Path("out").c_str(), 0777);
        list = t.Path("out/list.csv");
    }
    std::vector<std::string> Args() const {
        return {"/s", settings, "/folder", in, "/list", list, "/auto"};
    }
};

// AddressSanitizer needs address space for its shadow (no "-v" limit fits),
// stack for its frames (no "-s" limit),
// and a thread for its leak check at exit (none under "-u 1").
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

struct LimitCase {
    const char* what;
    std::vector<std::pair<int, unsigned long>> limits;
    bool asNobody;  // the process limit counts a user's processes: not root's
};

// Runs the small tree under each limit: the run must end by itself with the
// list an unlimited run writes, or with exit status 1 and a message.
void ExpectCompleteOrFailed(const std::vector<LimitCase>& cases) {
    SmallTree tree;
    RunOutcome full = RunProgram(tree.Args(), tree.home);
    ASSERT_EQ(full.exitCode, 0) << full.stdErr;
    const std::string complete = ReadWholeFile(tree.list);
    std::size_t rows = 0;
    for (auto at = complete.find("f.txt"); at != std::string::npos;
         at = complete.find("f.txt", at + 1))
        ++rows;
    ASSERT_EQ(rows, 32u) << complete;  // every file of every folder
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.asNobody && !faults::CanDropPrivileges()) continue;
        std::remove(tree.list.c_str());
        RunOptions options;
        if (kAddressSanitizer) {
            bool addressSpace = false;
            for (const auto& [resource, value] : c.limits)
                addressSpace |= resource == RLIMIT_AS || resource == RLIMIT_STACK;
            if (addressSpace) continue;
            options.env = {"ASAN_OPTIONS=abort_on_error=1:detect_leaks=0"};
        }
        options.limits = c.limits;
        options.asNobody = c.asNobody;
        options.timeout = std::chrono::seconds(60);
        RunOutcome r = RunProgram(tree.Args(), tree.home, options);
        if (r.notStarted) continue;  // the build is out of nobody's reach
        EXPECT_FALSE(r.timedOut) << "hangs";
        EXPECT_EQ(r.signal, 0) << r.stdErr;  // never an abort
        if (r.exitCode == 0) {
            EXPECT_EQ(ReadWholeFile(tree.list), complete);
        } else {
            EXPECT_EQ(r.exitCode, 1) << r.stdErr;
            EXPECT_NE(r.stdErr, "");
        }
    }
}

// Limits low enough to bite (threads, memory, descriptors), high enough for
// the dynamic loader to start the program at all.
TEST(ProcessLimits, ARunUnderLimitsEndsCompleteOrWithExitOneAndAMessage) {
    ExpectCompleteOrFailed({
        {"ulimit -u 1", {{RLIMIT_NPROC, 1}}, true},
        {"ulimit -u 4", {{RLIMIT_NPROC, 4}}, true},
        {"ulimit -u 8", {{RLIMIT_NPROC, 8}}, true},
        {"ulimit -u 16", {{RLIMIT_NPROC, 16}}, true},
        {"ulimit -n 14", {{RLIMIT_NOFILE, 14}}, false},
        {"ulimit -n 9", {{RLIMIT_NOFILE, 9}}, false},
        {"ulimit -u 8 -n 12", {{RLIMIT_NPROC, 8}, {RLIMIT_NOFILE, 12}}, true},
        {"ulimit -v 200000", {{RLIMIT_AS, 200000 * 1024ul}}, false},
        {"ulimit -v 300000", {{RLIMIT_AS, 300000 * 1024ul}}, false},
        {"ulimit -v 400000", {{RLIMIT_AS, 400000 * 1024ul}}, false},
        {"ulimit -u 16 -v 300000", {{RLIMIT_NPROC, 16}, {RLIMIT_AS, 300000 * 1024ul}}, true},
        // The list is longer than that: a write error, not death by SIGXFSZ.
        {"ulimit -f (512 bytes)", {{RLIMIT_FSIZE, 512ul}}, false},
        // Threads get stacks of this size too.
        {"ulimit -s 64", {{RLIMIT_STACK, 64 * 1024ul}}, false},
    });
}

// Under a memory limit that leaves room for a few workers, the run takes
// no more of them than fit: large files (each hashed on threads of its own)
// on every processor used to take the address space their buffers needed.
TEST(ProcessLimits, ChecksumsOfLargeFilesUnderAMemoryLimitComplete) {
    if (kAddressSanitizer) GTEST_SKIP() << "no address space limit fits its shadow";
    SmallTree tree;
    for (int i = 0; i < 24; ++i) {
        const std::string big = tree.t.File("in/big" + std::to_string(i) + ".bin", "x");
        ASSERT_EQ(truncate(big.c_str(), off_t(5) << 20), 0);
    }
    RunOutcome full = RunProgram(tree.Args(), tree.home);
    ASSERT_EQ(full.exitCode, 0) << full.stdErr;
    const std::string complete = ReadWholeFile(tree.list);
    for (unsigned long kib : {400000ul, 250000ul}) {
        SCOPED_TRACE(kib);
        std::remove(tree.list.c_str());
        RunOptions options;
        options.limits = {{RLIMIT_AS, kib * 1024}};
        options.timeout = std::chrono::seconds(120);
        RunOutcome r = RunProgram(tree.Args(), tree.home, options);
        EXPECT_EQ(r.exitCode, 0) << r.stdErr;
        EXPECT_EQ(ReadWholeFile(tree.list), complete);
    }
}

// Rows far larger than their files: what waits to be written is bounded in
// bytes, not in rows, so a list of gigabytes of such rows needs no more
// memory than one of a few (every row was once held until written).
TEST(ProcessLimits, HugeRowsFromSmallDocumentsAreWrittenUnderAMemoryLimit) {
    if (kAddressSanitizer) GTEST_SKIP() << "no address space limit fits its shadow";
    // A small document whose title inflates to titleMiB.
    const auto document = [](std::size_t titleMiB) {
        return testing::ZipImage()
            .Add("mimetype", "application/vnd.oasis.opendocument.text")
            .Add("meta.xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-meta "
                 "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                 "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><office:meta><dc:title>" +
                     std::string(titleMiB << 20, 'A') +
                     "</dc:title></office:meta></office:document-meta>",
                 true)
            .Build();
    };
    const struct {
        const char* what;
        std::size_t documents;
        int titleHeads;                 // the title, this many times in a row
        unsigned long addressSpaceKiB;  // 0: no limit
    } cases[] = {
        // 600 MiB of rows from 640 KB of documents.
        {"forty rows of 15 MiB", 40, 1, 800000},
        // Rows larger than all the room for rows waiting are written too.
        {"rows of 75 MiB", 3, 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree t;
        std::string heads = "ファイル名";
        std::string header = "\"ファイル名\"";
        for (int h = 0; h < c.titleHeads; ++h) {
            heads += "|Office文書のタイトル";
            header += ",\"Office文書のタイトル\"";
        }
        std::size_t listBytes = header.size() + 2;
        const std::size_t titleMiB = 15;
        const std::string bytes = document(titleMiB);
        ASSERT_LT(bytes.size(), titleMiB << 12);  // a thousandth
        for (std::size_t i = 0; i < c.documents; ++i) {
            const std::string name = "d" + std::to_string(10 + i) + ".odt";
            t.File("in/" + name, bytes);
            // "name","title",... CR LF
            listBytes += name.size() + 2 + c.titleHeads * ((titleMiB << 20) + 3) + 2;
        }
        // The list goes through a pipe that counts it, on no disk.
        const std::vector<std::string> args = {"-c",
                                               "\"$0\" \"$@\" | wc -c; exit ${PIPESTATUS[0]}",
                                               test::KelvaneBinary(),
                                               "/folder",
                                               t.Path("in"),
                                               "/c",
                                               heads,
                                               "/list",
                                               "/dev/stdout",
                                               "/auto"};
        test::RunOptions run;
        run.env = {"PATH=/usr/bin:/bin", "XDG_CONFIG_HOME=" + t.Folder("home"), "LC_ALL=C.UTF-8"};
        if (c.addressSpaceKiB) run.limits = {{RLIMIT_AS, c.addressSpaceKiB * 1024}};
        run.timeout = std::chrono::seconds(120);
        test::RunResult r = test::RunBinary("/bin/bash", args, run);
        EXPECT_EQ(r.exitCode, 0) << r.stdErr;
        EXPECT_EQ(r.stdOut, std::to_string(listBytes) + "\n");
    }
}

// Runs the program through bash with the redirections given (closing
// descriptors before the exec); whileRunning gets its process id.
test::RunResult RunRedirected(const std::string& redirections, const std::vector<std::string>& args,
                              const std::string& home,
                              const std::function<void(int)>& whileRunning = {}) {
    std::vector<std::string> all = {"-c", "exec \"$0\" \"$@\" " + redirections,
                                    test::KelvaneBinary()};
    all.insert(all.end(), args.begin(), args.end());
    test::RunOptions run;
    run.env = {"PATH=/usr/bin:/bin", "XDG_CONFIG_HOME=" + home, "LC_ALL=C.UTF-8", "TZ=Asia/Tokyo"};
    run.whileRunning = whileRunning;
    return test::RunBinary("/bin/bash", all, run);
}

TEST(ProcessLimits, ClosedStandardDescriptorsNeverReceiveTheList) {
    SmallTree tree;
    for (const char* closing : {"2>&-", "<&- >&- 2>&-"}) {
        SCOPED_TRACE(closing);
        std::remove(tree.list.c_str());
        test::RunResult r = RunRedirected(closing, tree.Args(), tree.home);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(ReadWholeFile(tree.list).rfind("\"ファイル名\",\"サイズ（バイト）\"", 0), 0u);
    }
    // With stderr closed, a message written while the list is open (the
    // cancel of a run stopped in a large file) must not go into the list.
    const std::string big = tree.t.File("in/big.bin");
    ASSERT_EQ(truncate(big.c_str(), off_t(2) << 30), 0);
    const std::string md2 = tree.t.File(
        "md2.ini",
        "[FileType]\nFileType=ゾルテム設定ファイル\n[Settings]\nHeads=ファイル名|MD2|\n");
    test::RunResult r =
        RunRedirected("2>&-", {"/s", md2, "/folder", tree.in, "/list", tree.list, "/auto"},
                      tree.home, [](int pid) {
                          usleep(1'500'000);  // inside the big file
                          kill(pid, SIGTERM);
                      });
    EXPECT_EQ(r.exitCode, 1);
    const std::string list = ReadWholeFile(tree.list);
    EXPECT_EQ(list.find("作業を中止しました"), std::string::npos) << list;
    EXPECT_EQ(list.rfind("\"ファイル名\",\"MD2\"\r\n", 0), 0u) << list;
}

TEST(ProcessLimits, AListIntoAPipeThatClosesEndsWithExitOneAndOneMessage) {
    TempTree t;
    for (int i = 0; i < 3000; ++i) t.File("in/file_with_a_longer_name_" + std::to_string(i));
    std::vector<std::string> args = {"-c",
                                     "\"$0\" \"$@\" | head -n 1 >/dev/null; exit ${PIPESTATUS[0]}",
                                     test::KelvaneBinary(),
                                     "/folder",
                                     t.Path("in"),
                                     "/list",
                                     "/dev/stdout",
                                     "/auto"};
    test::RunOptions run;
    run.env = {"PATH=/usr/bin:/bin", "XDG_CONFIG_HOME=" + t.Path("home"), "LC_ALL=C.UTF-8"};
    test::RunResult r = test::RunBinary("/bin/bash", args, run);
    EXPECT_EQ(r.exitCode, 1) << r.stdErr;  // not 141, the death by SIGPIPE
    // One error (a broken pipe, or no reader left at the open) and the end.
    EXPECT_EQ(std::count(r.stdErr.begin(), r.stdErr.end(), '\n'), 3) << r.stdErr;
    EXPECT_NE(r.stdErr.find("/dev/stdout: "), std::string::npos) << r.stdErr;
}

TEST(ProcessLimits, AListIsNeverWrittenOverTheSettings) {
    TempTree t;
    t.File("in/a.txt", "abc");
    const std::string home = t.Folder("home");
    const std::string store = t.File("home/kelvane/settings.ini", "[Settings]\nWildCard=*.*\n");
    const std::string setting = t.File(
        "my.ini", "[FileType]\nFileType=ゾルテム設定ファイル\n[Settings]\nHeads=ファイル名|\n");
    const std::string storeBefore = ReadWholeFile(store);
    const std::string settingBefore = ReadWholeFile(setting);
    struct Case {
        std::vector<std::string> args;
        std::string named;
        const char* says;
    } cases[] = {
        {{"/folder", t.Path("in"), "/list", t.Path("home/kelvane/../kelvane/settings.ini"),
          "/auto"},
         t.Path("home/kelvane/../kelvane/settings.ini"),
         "このファイルはゾルテムの設定の保存先なので、リストを出力できません。"},
        {{"/s", setting, "/folder", t.Path("in"), "/list", setting, "/auto"},
         setting,
         "このファイルは使用中の設定ファイルなので、リストを出力できません。"},
    };
    for (const auto& c : cases) {
        RunOutcome r = RunProgram(c.args, home);
        EXPECT_EQ(r.exitCode, 1) << r.stdErr;
        EXPECT_NE(r.stdErr.find("'" + c.named + "'\n" + c.says), std::string::npos) << r.stdErr;
        EXPECT_EQ(ReadWholeFile(setting), settingBefore);
    }
    // Only ExePath joins the store in an unattended run; no list reached it.
    EXPECT_EQ(ReadWholeFile(store).find("ファイル名"), std::string::npos);
    EXPECT_EQ(ReadWholeFile(store).rfind(storeBefore.substr(0, 10), 0), 0u);
}

}  // namespace
}  // namespace kelvane
