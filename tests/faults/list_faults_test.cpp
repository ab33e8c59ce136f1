// The real program against file systems that misbehave: a disk that fills
// up, entries it may not read, a tree that changes under the walk, link
// cycles, huge sparse files, hostile names, a code page that cannot hold the
// names, and one very large folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "engine/folder_walk.h"
#include "engine/make_list.h"
#include "faults/fault_run.h"
#include "heads/folder_tree.h"
#include "heads/size_heads.h"
#include "support/recording_user_interface.h"
#include "support/temp_tree.h"

namespace kelvane {
namespace {

using faults::ListLines;
using faults::RunOptions;
using faults::RunOutcome;
using faults::RunProgram;
using test::ReadWholeFile;
using test::TempTree;

constexpr const char* kNotCompleted = "作業は正常に終了しませんでした。";
const std::string kHeader = "\"ファイル名\",\"パス名\",\"サイズ（バイト）\",\"更新日時\"";

// A tree to list under "in", the list under "out", the settings under "home".
struct Scene {
    TempTree t;
    std::string in, out, home, list;
    Scene() {
        in = t.Folder("in");
        out = t.Folder("out");
        home = t.Folder("home");
        list = out + "/list.csv";
    }
    RunOutcome Run(const std::vector<std::string>& extra, const std::string& listFile,
                   const RunOptions& options = {}) {
        std::vector<std::string> args{"/folder", in, "/list", listFile};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("/auto");
        return RunProgram(args, home, options);
    }
    RunOutcome Run(const std::vector<std::string>& extra = {}) { return Run(extra, list); }
};

void MakeEmptyFiles(const std::string& folder, int count, const std::string& prefix) {
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%06d", i);
        const std::string path = folder + "/" + prefix + name;
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << path;
        ::close(fd);
    }
}

TEST(DiskFull, TheRunFailsAndTheRowsWrittenBeforeStayReadable) {
    // One list larger than the writer's buffer, so the disk fills up in the
    // middle of the run; one that fills it only when the list is closed.
    struct Case {
        int files;
        std::size_t diskBytes;
    };
    for (const Case c : {Case{6000, 64 * 1024}, Case{200, 8 * 1024}}) {
        SCOPED_TRACE(c.files);
        Scene s;
        MakeEmptyFiles(s.in, c.files, std::string(150, 'n'));
        RunOutcome whole = s.Run();
        ASSERT_EQ(whole.exitCode, 0) << whole.stdErr;
        const std::string expected = ReadWholeFile(s.list);
        ASSERT_GT(expected.size(), c.diskBytes);

        std::string listFile;
        const std::string small = s.t.Folder("small");
        if (faults::MountSmallFileSystem(small, c.diskBytes)) {
            listFile = small + "/list.csv";
        } else {
            listFile = "/dev/full";  // no tmpfs of our own: every write fails
        }
        RunOutcome full = s.Run({}, listFile);
        EXPECT_EQ(full.exitCode, 1);
        EXPECT_NE(full.stdErr.find("Error28"), std::string::npos) << full.stdErr;
        EXPECT_NE(full.stdErr.find(kNotCompleted), std::string::npos) << full.stdErr;
        if (listFile == "/dev/full") continue;
        const std::string written = ReadWholeFile(listFile);
        // What reached the disk is the start of the real list, many whole rows.
        EXPECT_EQ(written, expected.substr(0, written.size()));
        EXPECT_GT(ListLines(written).size(), 10u);
        ::umount2(small.c_str(), MNT_DETACH);
    }
}

// What cannot be read is named on stderr, as find and du name it, and the
// exit status says that the list is not of everything.
TEST(Unreadable, EntriesTheUserMayNotReadGetEmptyFieldsAndAreNamed) {
    if (!faults::CanDropPrivileges()) GTEST_SKIP() << "needs root to run as nobody";
    Scene s;
    s.t.File("in/open/visible.txt", "12345");
    s.t.File("in/locked/inside.txt", "x");
    s.t.Folder("in/locked/deeper");
    s.t.File("in/secret.txt", "123");
    s.t.File("in/unsearched/hidden.txt", "4");  // its names can be read, nothing else
    s.t.File("home/kelvane/settings.ini",
             "[Settings]\nHeads=ファイル名|サイズ（バイト）|CRC32|MD5|ディレクトリ内のファイル数|"
             "ディレクトリの全サイズ（バイト）|\n");
    s.t.SetMode("in/secret.txt", 0);
    s.t.SetMode("in/locked", 0);
    s.t.SetMode("in/unsearched", 0444);
    for (const auto& folder : {s.t.Root(), s.in, s.in + "/open"}) ::chmod(folder.c_str(), 0755);
    for (const auto& folder : {s.out, s.home, s.home + "/kelvane"}) ::chmod(folder.c_str(), 0777);

    RunOptions asNobody;
    asNobody.asNobody = true;
    RunOutcome r = s.Run({"/subfolder", "/r", "0"}, s.list, asNobody);
    if (r.notStarted) GTEST_SKIP() << "nobody cannot reach the program under test";
    EXPECT_EQ(r.exitCode, 3) << r.stdErr;
    EXPECT_EQ(r.stdErr,
              "kelvane: '" + s.in + "/locked/': folder not read: Permission denied\n" +
                  "kelvane: '" + s.in + "/secret.txt': file not read, its checksum fields are " +
                  "empty: Permission denied\n" + "kelvane: '" + s.in +
                  "/unsearched/hidden.txt': entry not queried: Permission denied\n" +
                  "kelvane: 3 entries could not be read; the list holds the rest (exit status "
                  "3)\n");
    // The unreadable file keeps what its folder tells (name, size) and has
    // empty checksums; the unreadable folder counts as empty, and what is in
    // it is not listed.
    EXPECT_EQ(
        ReadWholeFile(s.list),
        "\"ファイル名\",\"サイズ（バイト）\",\"CRC32\",\"MD5\",\"ディレクトリ内のファイル数\","
        "\"ディレクトリの全サイズ（バイト）\"\r\n"
        "\"locked\",\"0\",\"\",\"\",\"0\",\"0\"\r\n"
        "\"open\",\"0\",\"\",\"\",\"1\",\"5\"\r\n"
        "\"secret.txt\",\"3\",\"\",\"\",\"\",\"\"\r\n"
        "\"unsearched\",\"0\",\"\",\"\",\"0\",\"0\"\r\n"
        "\"visible.txt\",\"5\",\"CBF53A1C\",\"827ccb0eea8a706c4c34a16891f84e7b\",\"\",\"\"\r\n");
}

TEST(ChangingTree, EntriesDeletedAndRenamedDuringTheWalkDoNotStopTheRun) {
    Scene s;
    constexpr int kFolders = 60, kFiles = 60;
    for (int d = 0; d < kFolders; ++d) {
        const std::string folder = s.t.Folder("in/d" + std::to_string(d) + "/sub");
        MakeEmptyFiles(folder, kFiles, "f");
        MakeEmptyFiles(s.in + "/d" + std::to_string(d), kFiles, "g");
    }
    // Checksums make the run open every file, some of them just gone.
    s.t.File("home/kelvane/settings.ini",
             "[Settings]\nHeads=ファイル名|パス名|サイズ（バイト）|CRC32|\n");
    std::atomic<bool> stop{false};
    std::thread vandal([&] {
        std::mt19937 random(7);
        while (!stop.load()) {
            const std::string d = s.in + "/d" + std::to_string(random() % kFolders);
            char name[32];
            std::snprintf(name, sizeof name, "/g%06d", int(random() % kFiles));
            std::error_code ec;
            switch (random() % 4) {
                case 0:
                    std::filesystem::remove(d + name, ec);
                    break;
                case 1:
                    std::filesystem::rename(d + name, d + name + ".moved", ec);
                    break;
                case 2:
                    std::filesystem::rename(d + "/sub", d + "/sub2", ec);
                    break;
                case 3:
                    std::filesystem::remove_all(d + "/sub2", ec);
                    break;
            }
        }
    });
    std::vector<RunOutcome> runs;
    for (int i = 0; i < 3; ++i) runs.push_back(s.Run({"/subfolder", "/r", "0"}));
    stop = true;
    vandal.join();
    // What vanished before it was read is named, and the status says so.
    for (const auto& r : runs) {
        EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 3) << r.exitCode << r.stdErr;
        EXPECT_EQ(r.exitCode == 3, !r.stdErr.empty()) << r.stdErr;
        std::istringstream lines(r.stdErr);
        for (std::string line; std::getline(lines, line);)
            EXPECT_EQ(line.rfind("kelvane: ", 0), 0u) << line;
        EXPECT_EQ(r.signal, 0);
    }
    // Every row is whole: four quoted fields.
    for (const auto& line : ListLines(ReadWholeFile(s.list)))
        EXPECT_EQ(std::count(line.begin(), line.end(), '"'), 8) << line;
}

TEST(LinkCycle, LinksBackUpTheTreeAreNotWalkedForever) {
    Scene s;
    s.t.File("in/a/b/file.txt", "1");
    s.t.Symlink("in/a/b/up", "../..");  // back to the base folder
    s.t.Symlink("in/a/self", ".");      // to its own folder
    s.t.Symlink("in/x/to-y", "../y");   // x and y point at each other
    s.t.Symlink("in/y/to-x", "../x");
    s.t.Symlink("in/dangling", "missing");  // a link to nothing
    RunOptions limited;
    limited.timeout = std::chrono::seconds(60);
    RunOutcome r = s.Run({"/subfolder"}, s.list, limited);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.stdErr;
    const std::string list = ReadWholeFile(s.list);
    EXPECT_NE(list.find("\"file.txt\",\"" + s.in + "/a/b\""), std::string::npos) << list;
    EXPECT_LT(ListLines(list).size(), 10u) << list;
}

TEST(BindMountLoop, AFolderMountedInsideItselfOrTwiceIsWalkedOnce) {
    Scene s;
    s.t.File("in/a/x.txt", "1");
    s.t.File("in/b/y.txt", "2");
    const std::string loop = s.t.Folder("in/a/loop");  // the base folder again
    const std::string twice = s.t.Folder("in/c/b2");   // b again
    if (!faults::BindMount(s.in, loop)) GTEST_SKIP() << "cannot bind-mount here (not root?)";
    const bool second = faults::BindMount(s.in + "/b", twice);
    RunOptions limited;
    limited.timeout = std::chrono::seconds(60);
    RunOutcome r = s.Run({"/subfolder"}, s.list, limited);
    faults::Unmount(twice);
    faults::Unmount(loop);
    ASSERT_TRUE(second);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.stdErr;
    const std::vector<std::string> lines = ListLines(ReadWholeFile(s.list));
    ASSERT_EQ(lines.size(), 3u);  // the header, x.txt and y.txt once each
    EXPECT_EQ(lines[1].rfind("\"x.txt\",\"" + s.in + "/a\"", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("\"y.txt\",\"" + s.in + "/b\"", 0), 0u) << lines[2];
}

TEST(BindMountLoop, TheScanKnowsTheTotalsOfTheFoldersThatHoldNoneMetAgain) {
    // A loop and a folder mounted twice: the folders above them are left to
    // a walk of their own; every other folder has the totals of such a walk.
    Scene s;
    s.t.File("in/a/x.txt", "1");
    s.t.File("in/b/y.txt", "22");
    s.t.File("in/b/z/w.txt", "333");
    const std::string loop = s.t.Folder("in/a/loop");
    const std::string twice = s.t.Folder("in/c/b2");
    if (!faults::BindMount(s.in, loop)) GTEST_SKIP() << "cannot bind-mount here (not root?)";
    const bool second = faults::BindMount(s.in + "/b", twice);
    FolderList folders;
    test::RecordingUserInterface ui;
    std::atomic<bool> cancel{false};
    auto scanned = CollectSubfolders(s.in, folders, ui, cancel, 4, {}, true);
    std::vector<std::string> known;
    if (scanned && folders.Totals())
        for (const std::string& folder : folders) {
            const std::string path = folder.substr(0, folder.size() - 1);
            FolderTotals t;
            if (!folders.Totals()->FindTotals(path, t)) continue;
            known.push_back(path.substr(s.in.size()));
            const FolderTotals walked = FolderTotalsCache().Get(path, true);
            EXPECT_EQ(t.totalSize, walked.totalSize) << path;
            EXPECT_EQ(t.totalFiles, walked.totalFiles) << path;
            EXPECT_EQ(t.totalFolders, walked.totalFolders) << path;
        }
    // The run's totals on the scan's tree: for the folders above the ones met
    // again and for those rows themselves, what a walk of their own finds.
    std::vector<std::string> rows{s.in, s.in + "/a", s.in + "/c", loop, twice, s.in + "/b"};
    if (scanned && folders.Totals()) {
        FolderTotalsCache run(folders.Tree());
        for (const std::string& path : rows) {
            const FolderTotals got = run.Get(path, true);
            const FolderTotals walked = FolderTotalsCache().Get(path, true);
            EXPECT_EQ(got.totalSize, walked.totalSize) << path;
            EXPECT_EQ(got.totalFiles, walked.totalFiles) << path;
            EXPECT_EQ(got.totalFolders, walked.totalFolders) << path;
            EXPECT_EQ(got.files, walked.files) << path;
            EXPECT_EQ(run.Get(path, false).folders, walked.folders) << path;
        }
    }
    faults::Unmount(twice);
    faults::Unmount(loop);
    ASSERT_TRUE(second);
    ASSERT_TRUE(scanned);
    EXPECT_EQ(folders.size(), 5u);  // in, a, b, c, b/z
    EXPECT_EQ(known, (std::vector<std::string>{"/b", "/b/z"}));
}

TEST(BindMountLoop, TheTotalsAboveAFolderMetAgainAreTheSameForAnyWorkerCount) {
    // The folders above a loop and a folder mounted twice are walked each on
    // its own: what one walk met must not change what another counts.
    Scene s;
    for (int i = 0; i < 6; ++i) {
        s.t.File("in/a/s" + std::to_string(i) + "/x.txt", std::string(std::size_t(i + 1), 'x'));
        s.t.File("in/b/s" + std::to_string(i) + "/t/y.txt", "22");
    }
    const std::string loop = s.t.Folder("in/a/loop");
    const std::string twice = s.t.Folder("in/c/b2");
    if (!faults::BindMount(s.in, loop)) GTEST_SKIP() << "cannot bind-mount here (not root?)";
    const bool second = faults::BindMount(s.in + "/b", twice);
    s.t.Folder("out");
    ListOptions options;
    options.Folder = s.in;
    options.SubdirChk = 1;
    options.ExclusionAttributes = 0;
    options.Heads = {"ファイル名（相対パス）", "ディレクトリの全サイズ（バイト）",
                     "ディレクトリ内の全ファイル数", "ディレクトリ内の全ディレクトリ数"};
    const auto run = [&](unsigned workers) {
        test::RecordingUserInterface ui;
        std::atomic<bool> cancel{false};
        options.FileName = s.t.Path("out/list.csv");
        options.ListFileName.clear();
        FolderList folders;
        RunEnvironment env{ui, cancel, true, {}, workers};
        EXPECT_TRUE(MakeListCommand(options, folders, env));
        return ReadWholeFile(options.FileName);
    };
    const std::string one = run(1);
    std::vector<std::string> more;
    for (int i = 0; i < 12; ++i) more.push_back(run(8));
    faults::Unmount(twice);
    faults::Unmount(loop);
    ASSERT_TRUE(second);
    for (const std::string& list : more) EXPECT_EQ(list, one);
}

// 15 folders of 100 empty files: 1,500 rows besides the header.
void MakeFifteenFolders(Scene& s) {
    for (int d = 0; d < 15; ++d) MakeEmptyFiles(s.t.Folder("in/d" + std::to_string(d)), 100, "f");
}

// Ended by itself, never by a signal or a hang: a complete list and exit 0,
// or exit 1 with the general error message (errorText).
void ExpectCompleteOrFailed(const RunOutcome& r, const std::string& list,
                            const std::string& errorText) {
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.signal, 0) << r.stdErr;
    if (r.exitCode == 0) {
        EXPECT_EQ(ListLines(ReadWholeFile(list)).size(), 1501u);
    } else {
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.stdErr.find(errorText), std::string::npos) << r.stdErr;
        EXPECT_NE(r.stdErr.find(kNotCompleted), std::string::npos) << r.stdErr;
    }
}

TEST(ResourceLimits, OutOfDescriptorsTheRunFailsRatherThanWritingAShortList) {
    // Every worker holds a folder open; so few descriptors are not enough
    // for all of them at once, which once gave a short list and a success.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own";
#endif
    Scene s;
    MakeFifteenFolders(s);
    for (unsigned long descriptors : {10ul, 12ul, 14ul}) {
        SCOPED_TRACE(descriptors);
        RunOptions limited;
        limited.timeout = std::chrono::seconds(60);
        limited.limits = {{RLIMIT_NOFILE, descriptors}};
        RunOutcome r = s.Run({"/subfolder"}, s.list, limited);
        if (r.notStarted) GTEST_SKIP() << "cannot set the limit";
        ExpectCompleteOrFailed(r, s.list, "Error-Kelvane: Error24");
    }
}

TEST(ResourceLimits, FieldsUnderLowLimitsAreReadOrTheRunFailsNeverLeftEmpty) {
    // The groups of large files, the batches of small ones, the readers of
    // the heads and the walks of the directory totals took running out of
    // descriptors for an unreadable file: empty fields (or short totals)
    // and exit 0.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer runtime needs descriptors and address space of its own";
#endif
    Scene s;
    for (const std::string folder : {"in", "in/sub"}) {
        for (int i = 0; i < 16; ++i) {
            const std::string big = s.t.File(folder + "/big" + std::to_string(i) + ".bin",
                                             std::string(std::size_t(i + 1), char('a' + i)));
            ASSERT_EQ(::truncate(big.c_str(), off_t(2) << 20), 0);
        }
        for (int i = 0; i < 20; ++i)
            s.t.File(folder + "/small" + std::to_string(i) + ".txt", std::to_string(i));
        // Files whose heads read them: a program's version, a document's
        // title, a shortcut's target, a type that the contents decide.
        for (const auto& [from, name] : std::vector<std::pair<std::string, std::string>>{
                 {"pe/en_release_1252.dll", "program"},
                 {"odf/writer.odt", "document"},
                 {"lnk/ez_local_file_exec.lnk", "shortcut"}}) {
            const std::string bytes = ReadWholeFile(std::string(KELVANE_FIXTURES) + "/" + from);
            for (int i = 0; i < 6; ++i)
                s.t.File(folder + "/" + name + std::to_string(i) + from.substr(from.rfind('.')),
                         bytes);
        }
        for (int i = 0; i < 6; ++i) s.t.File(folder + "/script" + std::to_string(i), "#!/bin/sh\n");
    }
    // Deeper than the walk of the totals keeps folders open.
    std::string deep = "in/deep";
    for (int i = 0; i < 40; ++i) s.t.File((deep += "/d" + std::to_string(i)) + "/f");
    const struct {
        std::vector<std::string> args;
        const char* sample;  // a row of the complete list
    } runs[] = {
        {{"/subfolder", "/c",
          "ファイル名|MD5|CRC32|SHA|SHA256|ファイルバージョン|Office文書のタイトル|"
          "ショートカットのリンク先|ファイルの種類"},
         "\"program0.dll\",\"418782cf9d1284ad772253bcf1590913\""},
        // Without the subfolder scan, a walk of each folder counts.
        {{"/r", "0", "/c", "ファイル名|ディレクトリ内の全ファイル数"}, "\"deep\",\"40\""},
    };
    const struct {
        const char* what;
        std::vector<std::pair<int, unsigned long>> limits;
    } cases[] = {
        {"ulimit -n 8", {{RLIMIT_NOFILE, 8}}},
        {"ulimit -n 9", {{RLIMIT_NOFILE, 9}}},
        {"ulimit -n 12", {{RLIMIT_NOFILE, 12}}},
        {"ulimit -n 14", {{RLIMIT_NOFILE, 14}}},
        {"ulimit -n 20", {{RLIMIT_NOFILE, 20}}},
        {"ulimit -v 150000", {{RLIMIT_AS, 150000 * 1024ul}}},
        {"ulimit -v 250000", {{RLIMIT_AS, 250000 * 1024ul}}},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.args.back());
        ASSERT_EQ(s.Run(run.args).exitCode, 0);
        const std::string complete = ReadWholeFile(s.list);
        ASSERT_NE(complete.find(run.sample), std::string::npos) << complete;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            std::remove(s.list.c_str());
            RunOptions limited;
            limited.timeout = std::chrono::seconds(60);
            limited.limits = c.limits;
            RunOutcome r = s.Run(run.args, s.list, limited);
            if (r.notStarted) GTEST_SKIP() << "cannot set the limit";
            // Fewer descriptors than the loader needs here (the ones this
            // process was given stay open in the child).
            if (r.exitCode == 127 && r.stdErr.find("loading shared libraries") != std::string::npos)
                continue;
            ASSERT_FALSE(r.timedOut);
            ASSERT_EQ(r.signal, 0) << r.stdErr;
            if (r.exitCode == 0) {
                EXPECT_EQ(ReadWholeFile(s.list), complete);
            } else {
                EXPECT_EQ(r.exitCode, 1);
                EXPECT_NE(r.stdErr.find(kNotCompleted), std::string::npos) << r.stdErr;
            }
        }
    }
}

TEST(ResourceLimits, FewThreadsTheRunCompletesWithThoseItGets) {
    // RLIMIT_NPROC binds only a user other than root.
    if (!faults::CanDropPrivileges()) GTEST_SKIP() << "needs root to run as nobody";
    Scene s;
    MakeFifteenFolders(s);
    for (const auto& folder : {s.t.Root(), s.in}) ::chmod(folder.c_str(), 0755);
    for (const auto& folder : {s.out, s.home}) ::chmod(folder.c_str(), 0777);
    for (unsigned long threads : {1ul, 3ul, 8ul}) {
        SCOPED_TRACE(threads);
        RunOptions limited;
        limited.asNobody = true;
        limited.timeout = std::chrono::seconds(60);
        limited.limits = {{RLIMIT_NPROC, threads}};
        // The leak checker of a sanitizer build needs a thread of its own at exit.
        limited.env = {"ASAN_OPTIONS=detect_leaks=0"};
        RunOutcome r = s.Run({"/subfolder"}, s.list, limited);
        if (r.notStarted) GTEST_SKIP() << "nobody cannot reach the program under test";
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 0) << r.stdErr;
        EXPECT_EQ(ListLines(ReadWholeFile(s.list)).size(), 1501u);
    }
}

TEST(LargeFile, ASparseFileOver4GiBHasItsExactSize) {
    Scene s;
    const std::string path = s.t.File("in/big.bin");
    const uint64_t size = (5ULL << 30) + 123;
    ASSERT_EQ(::truncate(path.c_str(), off_t(size)), 0);
    RunOutcome r = s.Run();
    EXPECT_EQ(r.exitCode, 0) << r.stdErr;
    const auto lines = ListLines(ReadWholeFile(s.list));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("\",\"5368709243\",\""), std::string::npos) << lines[1];
}

TEST(HostileNames, NamesThatLookLikeSyntaxStayInTheirField) {
    Scene s;
    const std::vector<std::string> names{
        "  two leading blanks", "lone\rCR", "tab\there",  "trailing blank ",
        "semi;colon",           "-dash",    "\"quoted\"", "\xC3\x28 broken UTF-8"};
    for (const auto& n : names) s.t.File("in/" + n, "ab");
    RunOutcome r = s.Run({"/d", "\\t"});
    EXPECT_EQ(r.exitCode, 0) << r.stdErr;
    const std::string list = ReadWholeFile(s.list);
    for (const auto& n : names) {
        std::string quoted;
        for (char c : n) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        EXPECT_NE(list.find("\"" + quoted + "\"\t\"" + s.in + "\"\t\"2\"\t\""), std::string::npos)
            << n;
    }
    EXPECT_EQ(ListLines(list).size(), names.size() + 1);
}

// Makes the Shift_JIS locale when it is missing and we may (root, with the
// locale sources installed); false when there is none.
bool HaveShiftJisLocale() {
    auto have = [] {
        locale_t l = ::newlocale(LC_CTYPE_MASK, "ja_JP.SJIS", nullptr);
        if (l) ::freelocale(l);
        return l != nullptr;
    };
    if (have()) return true;
    if (::geteuid() != 0 || ::access("/usr/share/i18n/locales/ja_JP", R_OK) != 0) return false;
    // localedef warns that Shift_JIS is not ASCII-compatible and says so in
    // its status, but makes the locale.
    (void)!std::system("localedef -i ja_JP -f SHIFT_JIS ja_JP.SJIS >/dev/null 2>&1");
    return have();
}

TEST(CodePage, NamesKeepTheirBytesAndTextTheListCannotHoldBecomesQuestionMarks) {
    if (!HaveShiftJisLocale()) GTEST_SKIP() << "no ja_JP.SJIS locale";
    Scene s;
    s.t.File("in/\x93\xfa\x96\x7b\x8c\xea.txt", "1");  // 日本語.txt made in that locale
    // UTF-8 names are no text of code page 932: their bytes go through.
    s.t.File("in/한국어.txt", "22");
    s.t.File("in/emoji😀.txt", "333");
    // A separator from a UTF-8 setting file, with a character code page 932
    // does not have.
    const std::string ini = s.t.File(
        "sep.ini",
        "\xEF\xBB\xBF[FileType]\r\nFileType=ゾルテム設定ファイル\r\n[Settings]\r\n"
        "Heads=ファイル名|パス名|\r\nFolder=" +
            s.in + "\r\nFileName=" + s.list + "\r\nSeparaterChar=3\r\nCustomizedSeparater=表😀\r\n");
    RunOptions sjis;
    sjis.env = {"LC_ALL=ja_JP.SJIS"};
    RunOutcome r = RunProgram({"/s", ini, "/auto"}, s.home, sjis);
    EXPECT_EQ(r.exitCode, 0) << r.stdErr;
    const auto lines = ListLines(ReadWholeFile(s.list));
    ASSERT_EQ(lines.size(), 4u);
    // The header and the separator in code page 932.
    EXPECT_EQ(lines[0].substr(0, 16), "\"\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\"\x95\x5c?\"");
    std::set<std::string> names;
    for (std::size_t i = 1; i < lines.size(); ++i)
        names.insert(lines[i].substr(0, lines[i].find("\x95\x5c?")));
    EXPECT_EQ(names, (std::set<std::string>{"\"\x93\xfa\x96\x7b\x8c\xea.txt\"", "\"한국어.txt\"",
                                            "\"emoji😀.txt\""}));
}

TEST(LargeFolder, AHundredThousandEntriesAreAllListedInOrder) {
    Scene s;
    constexpr int kCount = 100000;
    MakeEmptyFiles(s.in, kCount, "e");
    RunOutcome r = s.Run();
    EXPECT_EQ(r.exitCode, 0) << r.stdErr;
    const auto lines = ListLines(ReadWholeFile(s.list));
    ASSERT_EQ(lines.size(), std::size_t(kCount) + 1);
    EXPECT_EQ(lines[0], kHeader);
    for (int i = 0; i < kCount; i += 9973) {
        char name[32];
        std::snprintf(name, sizeof name, "\"e%06d\",", i);
        EXPECT_EQ(lines[std::size_t(i) + 1].rfind(name, 0), 0u) << lines[std::size_t(i) + 1];
    }
}

}  // namespace
}  // namespace kelvane
