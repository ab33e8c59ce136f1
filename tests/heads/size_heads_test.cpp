#include "heads/size_heads.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "heads/row_caches.h"
#include "support/temp_tree.h"

namespace kelvane {
namespace {

namespace fs = std::filesystem;

class TempTree : public ::testing::Test {
protected:
    void File(const std::string& rel, std::size_t size) {
        m_tree.File(rel, std::string(size, 'x'));
    }
    std::string Path(const std::string& rel = "") const {
        return rel.empty() ? m_tree.Root() : m_tree.Path(rel);
    }
    test::TempTree m_tree;
};

TEST(SizeOnDisk, RoundsUpToWholeClusters) {
    struct Case {
        uint64_t size;
        const char* onDisk;
    } cases[] = {
        {0, "0"},
        {1, "4096"},
        {4096, "4096"},
        {8192, "8192"},
        {(uint64_t(1) << 31) - 648, "2147483648"},
        {uint64_t(3) << 30, "3221225472"},
        {~uint64_t(0), "18446744073709551616"},  // 2^64: passes 64 bits
    };
    for (const auto& c : cases) EXPECT_EQ(RoundToClusters(c.size, 4096), c.onDisk) << c.size;
    EXPECT_EQ(RoundToClusters(1, 0), "");  // unknown cluster size: empty, not a failed run
}

TEST(SizeOnDisk, EmptyRootPathAsksNothingAndGivesEmpty) {
    ClusterSizeCache clusters;
    EXPECT_EQ(GetSizeOnDisk(1, "", 0, clusters), "");
    EXPECT_EQ(GetSizeOnDisk(1, "/no/such/volume/", 0, clusters), "");
}

TEST(Size, HalvesJoinUnsigned) {
    EXPECT_EQ(GetRealFileSize(0, 1), uint64_t(1) << 32);
    EXPECT_EQ(GetRealFileSize(0x80000000u, 0), uint64_t(0x80000000u));
}

// 3 files (one hidden), a/ with 2, b/ with 1 and b/c/ with 1.
TEST_F(TempTree, TotalsOfTheExampleTree) {
    File("f1", 1);
    File("f2", 20);
    File(".hidden", 300);
    File("a/g1", 4000);
    File("a/g2", 50000);
    File("b/h1", 600000);
    File("b/c/i1", 7000000);
    struct Want {
        FolderSize size, totalSize;
        uint64_t files, totalFiles, folders, totalFolders;
    };
    const Want root{321, 7654321, 3, 7, 2, 3};
    const Want b{600000, 7600000, 1, 2, 1, 1};
    const Want c{7000000, 7000000, 1, 1, 0, 0};
    const Want none{0, 0, 0, 0, 0, 0};
    auto check = [](const FolderTotals& t, const Want& w) {
        EXPECT_EQ(ToDecimal(t.size), ToDecimal(w.size));
        EXPECT_EQ(ToDecimal(t.totalSize), ToDecimal(w.totalSize));
        EXPECT_EQ(t.files, w.files);
        EXPECT_EQ(t.totalFiles, w.totalFiles);
        EXPECT_EQ(t.folders, w.folders);
        EXPECT_EQ(t.totalFolders, w.totalFolders);
    };
    FolderTotalsCache cache;
    check(cache.Get(Path(), true), root);
    // Kept from the one walk: removing the files changes nothing this run.
    fs::remove_all(Path("b"));
    check(cache.Get(Path("b"), true), b);
    check(cache.Get(Path("b/c"), false), c);  // two levels below the walk's first folder
    check(cache.Get(Path("c"), true), none);  // a name kept, but not under this parent

    File("b/h1", 600000);
    File("b/c/i1", 7000000);
    EXPECT_EQ(GetFolderFilesCount(Path(), false), 3u);
    EXPECT_EQ(GetFolderFilesCount(Path(), true), 7u);
    EXPECT_EQ(GetFolderFoldersCount(Path(), false), 2u);
    EXPECT_EQ(GetFolderFoldersCount(Path(), true), 3u);
    EXPECT_EQ(ToDecimal(GetFolderSize(Path(), false)), "321");
    EXPECT_EQ(ToDecimal(GetFolderSize(Path(), true)), "7654321");
    EXPECT_EQ(GetFolderFilesCount(Path("missing"), true), 0u);
}

// A link to a folder is counted as a folder and not entered, wherever it
// leads (up the tree, to itself, out of it), as the subfolder scan treats it;
// the totals do not depend on which folder was asked first.
TEST_F(TempTree, LinksToFoldersAreCountedNotEntered) {
    File("f", 10);
    File("a/g", 100);
    File("elsewhere/h", 1000);
    fs::create_directory_symlink(Path(), Path("a/up"));
    fs::create_directory_symlink(Path("a"), Path("a/self"));
    fs::create_directory_symlink(Path("elsewhere"), Path("a/out"));
    FolderTotalsCache topFirst, innerFirst;
    FolderTotals top1 = topFirst.Get(Path(), true);
    FolderTotals inner1 = topFirst.Get(Path("a"), true);
    FolderTotals inner2 = innerFirst.Get(Path("a"), true);
    FolderTotals top2 = innerFirst.Get(Path(), true);
    EXPECT_EQ(top1.totalFiles, top2.totalFiles);
    EXPECT_EQ(ToDecimal(top1.totalSize), ToDecimal(top2.totalSize));
    EXPECT_EQ(top1.totalFolders, top2.totalFolders);
    EXPECT_EQ(inner1.totalFiles, inner2.totalFiles);
    EXPECT_EQ(inner1.totalFolders, inner2.totalFolders);
    // From the top: a, elsewhere, and a's three links; f, a/g, elsewhere/h.
    EXPECT_EQ(top1.totalFiles, 3u);
    EXPECT_EQ(ToDecimal(top1.totalSize), "1110");
    EXPECT_EQ(top1.totalFolders, 5u);
    // From a: its three links, none entered; g alone.
    EXPECT_EQ(inner1.totalFiles, 1u);
    EXPECT_EQ(ToDecimal(inner1.totalSize), "100");
    EXPECT_EQ(inner1.totalFolders, 3u);
    EXPECT_EQ(inner1.folders, 3u);
}

// A cancelled run's walks enter no more folders, and what they found is
// not kept for the rows after.
TEST_F(TempTree, ACancelledWalkStopsAndKeepsNothing) {
    File("f", 1);
    File("a/g", 10);
    File("a/b/h", 100);
    std::atomic<bool> cancel{true};
    FolderTotalsCache byFlag(nullptr, &cancel), byCall;
    byCall.Cancel();
    for (FolderTotalsCache* cache : {&byFlag, &byCall}) {
        const FolderTotals stopped = cache->Get(Path(), true);
        EXPECT_EQ(stopped.totalFiles, 1u);  // the top folder's own entries alone
        EXPECT_EQ(stopped.folders, 1u);
    }
    cancel = false;
    EXPECT_EQ(byFlag.Get(Path(), true).totalFiles, 3u);
    EXPECT_EQ(byFlag.Get(Path("a"), true).totalFiles, 2u);
}

TEST_F(TempTree, DirectoryHeadsOnlyForDirectories) {
    File("d/x", 5);
    RunValues run;
    run.folderTotals = MakeFolderTotalsCache();
    ChecksumTexts sums;
    std::vector<std::string> office;
    OfficeRowState officeState;
    os::DirEntry file, dir, missing;
    file.name = "x";
    file.sizeLow = 5;
    file.mode = S_IFREG | 0644;
    dir.name = "d";
    dir.attributes = os::kAttrDirectory;
    dir.mode = S_IFDIR | 0755;
    missing = dir;
    missing.name = "gone";
    std::string dirPath = Path("d"), filePath = Path("d/x"), gonePath = Path("gone");
    auto value = [&](SizeHead head, const os::DirEntry& e, const std::string& p) {
        RowCaches caches;
        EntryContext ctx{e, "", p, run, sums, office, officeState, caches};
        return SizeHeadValue(head, ctx);
    };
    // A link to a folder is never followed: its row has none, as a file's.
    fs::create_directory_symlink(Path("d"), Path("to-d"));
    os::DirEntry link = dir;
    link.name = "to-d";
    link.isSymlink = true;
    link.attributes |= os::kAttrReparsePoint;
    const std::string linkPath = Path("to-d");
    for (SizeHead head : {SizeHead::DirSize, SizeHead::DirTotalSize, SizeHead::DirFiles,
                          SizeHead::DirTotalFiles, SizeHead::DirDirs, SizeHead::DirTotalDirs}) {
        EXPECT_EQ(value(head, file, filePath), "");
        EXPECT_EQ(value(head, link, linkPath), "");
        EXPECT_EQ(value(head, missing, gonePath), "0");  // unreadable directory
    }
    EXPECT_EQ(value(SizeHead::DirTotalSize, dir, dirPath), "5");
    EXPECT_EQ(value(SizeHead::DirFiles, dir, dirPath), "1");
    EXPECT_EQ(value(SizeHead::Size, dir, dirPath), "0");
    EXPECT_EQ(value(SizeHead::Size, file, filePath), "5");

    // Allocated bytes where fewer than the size (sparse), else the size.
    file.allocatedBytes = 4096;
    EXPECT_EQ(value(SizeHead::CompressedSize, file, filePath), "5");
    file.sizeLow = 100000;
    EXPECT_EQ(value(SizeHead::CompressedSize, file, filePath), "4096");
    file.mode = 0;  // nothing known of the entry
    EXPECT_EQ(value(SizeHead::CompressedSize, file, filePath), "");
}

}  // namespace
}  // namespace kelvane
