#include "engine/scan_totals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "engine/folder_walk.h"
#include "engine/make_list.h"
#include "heads/size_heads.h"
#include "support/recording_user_interface.h"
#include "support/temp_tree.h"

namespace kelvane {
namespace {

using test::ReadWholeFile;
using test::RecordingUserInterface;
using test::TempTree;

void ExpectSame(const FolderTotals& got, const FolderTotals& want, const std::string& folder) {
    EXPECT_EQ(got.size, want.size) << folder;
    EXPECT_EQ(got.files, want.files) << folder;
    EXPECT_EQ(got.folders, want.folders) << folder;
    EXPECT_EQ(got.totalSize, want.totalSize) << folder;
    EXPECT_EQ(got.totalFiles, want.totalFiles) << folder;
    EXPECT_EQ(got.totalFolders, want.totalFolders) << folder;
}

TEST(ScanTotals, SumsUpTheTreeAndLeavesWhatHoldsAFolderMetAgainToAWalk) {
    // root, a, b, a/x, a/y; a/x held a folder met before.
    FolderList folders{"/r/"};
    folders.AddChild(0, "a");
    folders.AddChild(0, "b");
    folders.AddChild(1, "x");
    folders.AddChild(1, "y");
    ScanTotals totals;
    const uint64_t huge = uint64_t(1) << 33;  // past 32-bit counts
    totals.AddFolder({10, 1, 2});
    totals.AddFolder({20, 2, 2});
    totals.AddFolder({30, huge, 0});
    totals.AddFolder({40, 4, 1});
    totals.AddFolder({50, 5, 0});
    totals.MarkMetAgain(3);
    totals.Finish(folders);

    struct Case {
        std::string path;
        bool known;
        uint64_t size, files, totalSize, totalFiles, totalFolders;
    };
    const std::vector<Case> cases{
        {"/r", false, 0, 0, 0, 0, 0},           // above a/x
        {"/r/a", false, 0, 0, 0, 0, 0},         // above a/x
        {"/r/a/x", false, 0, 0, 0, 0, 0},       // a/x itself
        {"/r/a/y/", true, 50, 5, 50, 5, 0},     // the final "/" or not
        {"/r/b", true, 30, huge, 30, huge, 0},  // wide counts kept whole
        {"/r/c", false, 0, 0, 0, 0, 0},         // not scanned
        {"/r/a/b", false, 0, 0, 0, 0, 0},       // a name of the scan, not under this parent
        {"/q/a/y", false, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        FolderTotals t;
        ASSERT_EQ(totals.Find(folders, c.path, t), c.known) << c.path;
        if (!c.known) continue;
        EXPECT_EQ(t.size, c.size) << c.path;
        EXPECT_EQ(t.files, c.files) << c.path;
        EXPECT_EQ(t.totalSize, c.totalSize) << c.path;
        EXPECT_EQ(t.totalFiles, c.totalFiles) << c.path;
        EXPECT_EQ(t.totalFolders, c.totalFolders) << c.path;
    }
    // Without a met-again folder the root sums everything.
    ScanTotals clean;
    for (const os::FolderCounts& c : std::vector<os::FolderCounts>{
             {10, 1, 2}, {20, 2, 2}, {30, huge, 0}, {40, 4, 1}, {50, 5, 0}})
        clean.AddFolder(c);
    clean.Finish(folders);
    FolderTotals root;
    ASSERT_TRUE(clean.Find(folders, "/r", root));
    EXPECT_EQ(root.totalSize, 150u);
    EXPECT_EQ(root.totalFiles, 12 + huge);
    EXPECT_EQ(root.totalFolders, 5u);
}

// A tree with what the totals treat apart: links to folders (counted, not
// entered), a link back up, a link to a file (its target's size), a
// dangling link (its own size), hidden entries and empty folders.
void MakeAwkwardTree(TempTree& t) {
    t.File("a/one.txt", "1");
    t.File("a/.hidden", "22");
    t.File("a/b/c/deep.txt", "4444");
    t.File("a/b/c/d/e/f/leaf", "55555");
    t.Folder("a/b/empty");
    t.File("g/h/x", std::string(300, 'x'));
    t.Symlink("a/b/up", "..");
    t.Symlink("a/to-g", "../g");
    t.Symlink("g/h/file-link", "x");
    t.Symlink("g/dangling", "/nonexistent/target_name");
    t.Folder("g/h/i/j");
}

TEST(ScanTotals, TheScanFindsWhatAWalkOfEachFolderFinds) {
    TempTree t;
    MakeAwkwardTree(t);
    for (unsigned workers : {1u, 4u}) {
        FolderList folders;
        RecordingUserInterface ui;
        std::atomic<bool> cancel{false};
        ASSERT_TRUE(CollectSubfolders(t.Root(), folders, ui, cancel, workers, {}, true));
        ASSERT_NE(folders.Totals(), nullptr);
        EXPECT_EQ(folders.size(), 12u);
        for (std::size_t k = 0; k < folders.size(); ++k) {
            std::string path = folders[k];
            path.pop_back();
            FolderTotals scanned;
            ASSERT_TRUE(folders.Totals()->Find(folders, path, scanned)) << path;
            ExpectSame(scanned, FolderTotalsCache().Get(path, true), path);
        }
    }
    // Without the totals asked for, the scan leaves none.
    FolderList plain;
    RecordingUserInterface ui;
    std::atomic<bool> cancel{false};
    ASSERT_TRUE(CollectSubfolders(t.Root(), plain, ui, cancel, 2));
    EXPECT_EQ(plain.Totals(), nullptr);
}

TEST(ScanTotals, TheDirectoryHeadsGiveTheSameListForAnyWorkerCountAsAWalk) {
    TempTree t;
    MakeAwkwardTree(t);
    t.Folder("out");
    ListOptions options;
    options.Folder = t.Path("a");
    options.SubdirChk = 1;
    options.ExclusionAttributes = 0;
    options.Heads = {"ファイル名（相対パス）",           "ディレクトリのサイズ（バイト）",
                     "ディレクトリの全サイズ（バイト）", "ディレクトリ内のファイル数",
                     "ディレクトリ内の全ファイル数",     "ディレクトリ内のディレクトリ数",
                     "ディレクトリ内の全ディレクトリ数"};
    const auto run = [&](unsigned workers, FolderList& folders) {
        RecordingUserInterface ui;
        std::atomic<bool> cancel{false};
        options.FileName = t.Path("out/list" + std::to_string(workers) + ".csv");
        options.ListFileName.clear();
        RunEnvironment env{ui, cancel, true, {}, workers};
        EXPECT_TRUE(MakeListCommand(options, folders, env));
        return ReadWholeFile(options.FileName);
    };
    FolderList scanned;
    const std::string one = run(1, scanned);
    ASSERT_NE(scanned.Totals(), nullptr);
    for (unsigned workers : {2u, 8u}) {
        FolderList folders;
        EXPECT_EQ(run(workers, folders), one) << workers;
    }
    // The same folders without the scan's totals: every folder walked.
    FolderList walked;
    for (const std::string& folder : scanned) walked.push_back(folder);
    ASSERT_EQ(walked.Totals(), nullptr);
    RecordingUserInterface ui;
    std::atomic<bool> cancel{false};
    options.ListFileName = t.Path("out/walked.csv");
    RunEnvironment env{ui, cancel, true, {}, 4};
    ASSERT_EQ(MakeList(options, walked, env), 0);
    EXPECT_EQ(ReadWholeFile(options.ListFileName), one);
    // b: c, empty and the link up; 9 bytes in 2 files below.
    EXPECT_NE(one.find("\"b\",\"0\",\"9\",\"0\",\"2\",\"3\",\"6\""), std::string::npos) << one;
}

}  // namespace
}  // namespace kelvane
