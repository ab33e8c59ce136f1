#include "heads/folder_tree.h"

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
    const uint64_t huge = uint64_t(1) << 33;  // past 32-bit counts
    const std::vector<os::FolderCounts> counts{
        {10, 1, 2}, {20, 2, 2}, {30, huge, 0}, {40, 4, 1}, {50, 5, 0}};
    const auto scanned = [&](bool metAgain) {
        FolderList folders{"/r/"};
        folders.AddChild(0, "a");
        folders.AddChild(0, "b");
        folders.AddChild(1, "x");
        folders.AddChild(1, "y");
        FolderTree& tree = folders.TreeToFill();
        for (const os::FolderCounts& c : counts) tree.AddScanCounts(c);
        if (metAgain) tree.MarkMetAgain(3);
        tree.SumScanTotals();
        return folders;
    };
    FolderList folders = scanned(true);
    ASSERT_NE(folders.Totals(), nullptr);
    struct Case {
        std::string path;
        bool known;
        uint64_t size, files, folders, totalSize, totalFiles, totalFolders;
    };
    const std::vector<Case> cases{
        {"/r", false, 0, 0, 0, 0, 0, 0},           // above a/x
        {"/r/a", false, 0, 0, 0, 0, 0, 0},         // above a/x
        {"/r/a/x", false, 0, 0, 0, 0, 0, 0},       // a/x itself
        {"/r/a/y/", true, 50, 5, 0, 50, 5, 0},     // the final "/" or not
        {"/r/b", true, 30, huge, 0, 30, huge, 0},  // wide counts kept whole
        {"/r/c", false, 0, 0, 0, 0, 0, 0},         // not scanned
        {"/r/a/b", false, 0, 0, 0, 0, 0, 0},       // a name of the scan, not under this parent
        {"/q/a/y", false, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        FolderTotals t;
        ASSERT_EQ(folders.Totals()->FindTotals(c.path, t), c.known) << c.path;
        if (!c.known) continue;
        ExpectSame(t, {c.size, c.files, c.folders, c.totalSize, c.totalFiles, c.totalFolders},
                   c.path);
    }
    // Those left to a walk still have their own counts.
    FolderTree& tree = *folders.Tree();
    EXPECT_EQ(tree.KnownOf(tree.Find("/r/a")), FolderTree::kOwn | FolderTree::kMetAgain);
    EXPECT_EQ(tree.Totals(tree.Find("/r/a")).files, 2u);

    // Without a met-again folder the root sums everything, and every folder's
    // own counts are what the scan counted in it.
    FolderList clean = scanned(false);
    const std::vector<std::string> paths{"/r/", "/r/a/", "/r/b/", "/r/a/x/", "/r/a/y/"};
    for (std::size_t k = 0; k < paths.size(); ++k) {
        FolderTotals t;
        ASSERT_TRUE(clean.Totals()->FindTotals(paths[k], t)) << paths[k];
        EXPECT_EQ(t.size, counts[k].size) << paths[k];
        EXPECT_EQ(t.files, counts[k].files) << paths[k];
        EXPECT_EQ(t.folders, counts[k].folders) << paths[k];
    }
    FolderTotals root;
    ASSERT_TRUE(clean.Totals()->FindTotals("/r", root));
    EXPECT_EQ(root.totalSize, 150u);
    EXPECT_EQ(root.totalFiles, 12 + huge);
    EXPECT_EQ(root.totalFolders, 5u);
    // Any change to the list drops them.
    clean.AddChild(2, "z");
    EXPECT_EQ(clean.Totals(), nullptr);
}

TEST(FolderTree, FindsAFolderByItsPathAndNoOther) {
    FolderTree tree;
    const uint32_t top = tree.AddRoot("/t/top");
    const uint32_t base = tree.AddRoot("/b/");  // a root as the scan gives it, with its "/"
    const uint32_t slash = tree.AddRoot("/");
    struct Case {
        uint32_t parent;
        std::string name;
    };
    const std::vector<Case> adds{{top, "a"},
                                 {top, "ab"},
                                 {base, "top"},
                                 {base, "topx"},
                                 {base, "日本語フォルダ"},
                                 {base, "caf\xc3\xa9"},
                                 {base, "cafe\xcc\x81"},  // é composed and decomposed
                                 {slash, "usr"}};
    std::vector<uint32_t> k;
    for (const Case& a : adds) k.push_back(tree.AddChild(a.parent, a.name));
    k.push_back(tree.AddChild(k[4], "x y"));
    const std::vector<std::pair<std::string, uint32_t>> finds{
        {"/t/top", top},
        {"/t/top/", top},
        {"/t/top/a", k[0]},
        {"/t/top/ab", k[1]},
        {"/t/top/a/b", FolderTree::kNone},
        {"/t/topx", FolderTree::kNone},  // a root's path that is a prefix of another's
        {"/t/to", FolderTree::kNone},
        {"/t/topx/a", FolderTree::kNone},
        {"/b", base},
        {"/b/top", k[2]},
        {"/b/topx", k[3]},
        {"/b/topx/", k[3]},
        {"/b/to", FolderTree::kNone},
        {"/b/日本語フォルダ/x y", k[8]},
        {"/b/日本語", FolderTree::kNone},
        {"/b/caf\xc3\xa9", k[5]},
        {"/b/cafe\xcc\x81", k[6]},
        {"/b/CAF\xc3\x89", FolderTree::kNone},  // names are bytes: no case folding
        {"/", slash},
        {"/usr", k[7]},
        {"/usr/lib", FolderTree::kNone},
        {"/q", FolderTree::kNone},
    };
    for (const auto& [path, want] : finds) EXPECT_EQ(tree.Find(path), want) << path;
    // Folders added after the first lookup are found too; FindOrAdd adds
    // what is missing below the longest root the path lies under.
    const uint32_t deep = tree.FindOrAdd("/b/topx/c/d");
    EXPECT_EQ(tree.ParentOf(tree.ParentOf(deep)), k[3]);
    EXPECT_EQ(tree.Find("/b/topx/c/d/"), deep);
    EXPECT_EQ(tree.FindOrAdd("/b/topx/c/d"), deep);
    const uint32_t other = tree.FindOrAdd("/q/r");
    EXPECT_EQ(tree.ParentOf(tree.ParentOf(other)), slash);
    EXPECT_EQ(tree.Find("/q/r"), other);
}

TEST(FolderTree, ManyFoldersKeepTheirNamesWhileTheTreeGrows) {
    // Enough to fill several blocks of names and nodes, and a long name.
    FolderTree tree;
    tree.AddRoot("/r");
    const std::string longName(70000, 'n');
    for (uint32_t k = 1; k < 200000; ++k)
        tree.AddChild(k / 7, k == 150000 ? longName : "f" + std::to_string(k));
    for (uint32_t k = 1; k < 200000; k += 997) {
        ASSERT_EQ(tree.ParentOf(k), k / 7);
        ASSERT_EQ(tree.NameOf(k), k == 150000 ? longName : "f" + std::to_string(k));
    }
    EXPECT_EQ(tree.NameOf(150000), longName);
    EXPECT_EQ(tree.Find("/r/f1/f7/f49"), 49u);
    EXPECT_EQ(tree.Find("/r/f1/f8/f62/f437/f3061/f21428/" + longName), 150000u);
    EXPECT_EQ(tree.Find("/r/f2/f15"), 15u);
    tree.Truncate(10);
    EXPECT_EQ(tree.Size(), 10u);
    EXPECT_EQ(tree.Find("/r/f1/f7"), 7u);
    EXPECT_EQ(tree.Find("/r/f2/f15"), FolderTree::kNone);
    EXPECT_EQ(tree.NameOf(tree.AddChild(9, "new")), "new");
    EXPECT_EQ(tree.Find("/r/f1/f9/new"), 10u);
    // A path under no root becomes one.
    const uint32_t other = tree.FindOrAdd("/s/t/");
    EXPECT_EQ(tree.ParentOf(other), FolderTree::kNone);
    EXPECT_EQ(tree.NameOf(other), "/s/t");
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
        // The subfolders' reads are kept for the listing (the tree is well
        // within the budget), the top folder's never: its dots decide the
        // root rule.
        ASSERT_NE(folders.Reads(), nullptr);
        EXPECT_FALSE(folders.Reads()->Take(0));
        for (std::size_t k = 1; k < folders.size(); ++k)
            EXPECT_TRUE(folders.Reads()->Take(k)) << folders[k];
        for (std::size_t k = 0; k < folders.size(); ++k) {
            std::string path = folders[k];
            path.pop_back();
            FolderTotals scanned;
            ASSERT_TRUE(folders.Totals()->FindTotals(path, scanned)) << path;
            ExpectSame(scanned, FolderTotalsCache().Get(path, true), path);
        }
    }
    // Without the totals asked for, the scan leaves none; either way it
    // records the device and inode of every folder as it saw it.
    FolderList plain;
    RecordingUserInterface ui;
    std::atomic<bool> cancel{false};
    ASSERT_TRUE(CollectSubfolders(t.Root(), plain, ui, cancel, 2));
    EXPECT_EQ(plain.Totals(), nullptr);
    EXPECT_EQ(plain.Reads(), nullptr);
    ASSERT_EQ(plain.size(), 12u);
    for (std::size_t k = 0; k < plain.size(); ++k) {
        // In the device numbering of the directory search.
        const auto st = os::StatPath(plain[k]);
        ASSERT_TRUE(st) << plain[k];
        EXPECT_EQ(plain.IdentityOf(k).device, st->device) << plain[k];
        EXPECT_EQ(plain.IdentityOf(k).inode, st->inode) << plain[k];
    }
    // A list made otherwise knows none; a copy keeps them.
    EXPECT_FALSE(FolderList{"/tmp/"}.IdentityOf(0).Known());
    const FolderList copy = plain;
    EXPECT_EQ(copy.IdentityOf(5).inode, plain.IdentityOf(5).inode);
    EXPECT_EQ(copy, plain);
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
    // The links to folders count as folders, but their rows have no totals
    // (to-g leads out of the listed folder, up back above it).
    EXPECT_NE(one.find("\"to-g\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n"), std::string::npos) << one;
    EXPECT_NE(one.find("\"b/up\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n"), std::string::npos) << one;
}

}  // namespace
}  // namespace kelvane
