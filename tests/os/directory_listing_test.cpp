/*
 * Tests folder reading at three levels against real temporary trees: the raw listing of directory
 * records, the reader that adds entry types and queried metadata, and the scan used for folder
 * totals. The listing tests open a folder as a descriptor, hand it to the listing and count the
 * names that come back, so that a lost or repeated name shows up as a wrong count. The reader and
 * scan tests build small sets of files, folders and links, then check what is reported for a link,
 * its target and a link without one.
 */
#include "os/linux/directory_listing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>

#include "os/folder_reader.h"
#include "os/folder_scan.h"
#include "support/temp_tree.h"

namespace kelvane::os {
namespace {

using test::TempTree;

// Every name the listing gives, with how often it came.
std::map<std::string, int> ReadNames(DirectoryListing& listing) {
    // A new key starts at 0, so a name delivered twice ends at 2 and fails a comparison with an
    // expected count of 1.
    std::map<std::string, int> seen;
    while (const dirent* d = listing.Next()) ++seen[d->d_name];
    return seen;
}

TEST(DirectoryListingTest, GivesEveryNameOnceAcrossManyReads) {
    // Long names, so that the records take many reads of the buffer.
    TempTree tree;
    std::map<std::string, int> expected{{".", 1}, {"..", 1}};
    for (int i = 0; i < 1500; ++i) {
        // Each name is at least 202 bytes ("0_" plus 200 letters), so the 1500 names alone come to
        // more than 300,000 bytes.
        const std::string name = std::to_string(i) + "_" + std::string(200, 'n');
        tree.File("many/" + name);
        expected[name] = 1;
    }
    auto folder = Descriptor::OpenFolder(tree.Path("many"));
    ASSERT_TRUE(folder);
    auto listing = DirectoryListing::Open(std::move(folder.value()));
    ASSERT_TRUE(listing);
    EXPECT_EQ(ReadNames(listing.value()), expected);
    // ReadNames stops at the first null, which by itself does not tell a read error from the end,
    // so the failure state is asked for separately.
    EXPECT_FALSE(listing->Failed());
    EXPECT_EQ(listing->Next(), nullptr);  // stays at its end
}

TEST(DirectoryListingTest, MovedListingReadsOn) {
    TempTree tree;
    tree.File("d/a");
    tree.File("d/b");
    auto folder = Descriptor::OpenFolder(tree.Path("d"));
    ASSERT_TRUE(folder);
    auto first = DirectoryListing::Open(std::move(folder.value()));
    ASSERT_TRUE(first);
    std::map<std::string, int> seen;
    // Directory order is not fixed, so this may be any of the four names; it is counted here and
    // merged with the rest below.
    ++seen[first->Next()->d_name];
    DirectoryListing second = std::move(first.value());
    // The moved-from listing must give nothing: an entry taken here would be missing from what the
    // second one reads.
    EXPECT_EQ(first->Next(), nullptr);
    for (const auto& [name, count] : ReadNames(second)) seen[name] += count;
    EXPECT_EQ(seen, (std::map<std::string, int>{{".", 1}, {"..", 1}, {"a", 1}, {"b", 1}}));
}

TEST(DirectoryListingTest, FolderRemovedBeforeReadingEndsWithoutFailure) {
    TempTree tree;
    tree.Folder("gone");
    auto folder = Descriptor::OpenFolder(tree.Path("gone"));
    ASSERT_TRUE(folder);
    auto listing = DirectoryListing::Open(std::move(folder.value()));
    ASSERT_TRUE(listing);
    // The folder goes only after the listing holds it open. Linux may answer a read of a removed
    // directory with ENOENT, which has to count as the end and not as a failure.
    ASSERT_EQ(::rmdir(tree.Path("gone").c_str()), 0);
    ReadNames(listing.value());  // whatever the file system still gives
    EXPECT_FALSE(listing->Failed());
}

TEST(DirectoryListingTest, ClosedDescriptorIsRefused) {
    EXPECT_FALSE(DirectoryListing::Open(Descriptor()));
    EXPECT_FALSE(DirectoryListing::Borrow(-1));
}

// The reader gives every name with the type the directory tells, and the
// metadata of the names asked for alone: a link's target's, a dangling
// link's own.
TEST(FolderReaderTest, NamesTypesAndTheMetadataAskedFor) {
    TempTree tree;
    tree.File("d/file", "123");
    tree.Folder("d/sub");
    tree.Symlink("d/to-file", "file");
    tree.Symlink("d/dangling", "nowhere");
    auto reader = FolderReader::Open(tree.Path("d"));
    ASSERT_TRUE(reader);
    EXPECT_FALSE(reader->IsFileSystemRoot());
    FolderNames names;
    ASSERT_TRUE(reader->ReadNames(names));
    std::map<std::string, NameType> types;
    std::map<std::string, uint32_t> index;
    for (std::size_t i = 0; i < names.Count(); ++i) {
        types[std::string(names.Name(i))] = names.Type(i);
        index[std::string(names.Name(i))] = uint32_t(i);
        EXPECT_EQ(names.IsDotEntry(i), names.Name(i) == "." || names.Name(i) == "..");
    }
    // The four entries made above plus "." and "..", which the reader passes on.
    ASSERT_EQ(types.size(), 6u);
    EXPECT_EQ(types["sub"], NameType::Directory);
    EXPECT_EQ(types["to-file"], NameType::Link);
    EXPECT_EQ(types["file"], NameType::Other);
    const std::vector<uint32_t> which{index["to-file"], index["dangling"], index["sub"]};
    std::map<std::size_t, EntryStatus> got;
    // The callback's k is a position in which, not in names: got[0] is "to-file", got[1]
    // "dangling" and got[2] "sub", wherever the directory placed them.
    ASSERT_TRUE(
        reader->Query(names, which, {}, [&](std::size_t k, const EntryStatus& s) { got[k] = s; }));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(got[0].isSymlink && !got[0].linkLeadsNowhere);
    EXPECT_EQ(got[0].size, 3u);
    EXPECT_TRUE(got[1].isSymlink && got[1].linkLeadsNowhere);
    // A symbolic link's own size is the length of its target text, here 7.
    EXPECT_EQ(got[1].size, std::string("nowhere").size());
    EXPECT_TRUE(got[2].IsDirectory() && !got[2].isSymlink);
    auto root = FolderReader::Open("/");
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->IsFileSystemRoot());
}

// The folder totals' scan reads through the same reader: every entry but
// "." and "..", a large folder too, links by their targets, a dangling one
// by its own size.
TEST(FolderScanTest, ReadsEveryEntryOfALargeFolder) {
    TempTree tree;
    for (int i = 0; i < 5000; ++i) tree.File("d/f" + std::to_string(i), "ab");
    tree.Folder("d/sub");
    tree.Symlink("d/to-sub", "sub");
    tree.Symlink("d/dangling", "nowhere");
    auto top = FolderScan::Open(tree.Root());
    ASSERT_TRUE(top);
    auto scan = top->OpenChild("d", tree.Path("d"));
    ASSERT_TRUE(scan);
    std::vector<ScanEntry> entries;
    ASSERT_TRUE(scan->ReadAll(entries));
    // 5000 files, one folder and two links; "." and ".." would make it 5005.
    ASSERT_EQ(entries.size(), 5003u);
    std::map<std::string, ScanEntry> byName;
    for (const auto& e : entries) byName[e.name] = e;
    EXPECT_EQ(byName["f4999"].size, 2u);
    EXPECT_TRUE(byName["sub"].isDirectory && !byName["sub"].isLink);
    EXPECT_TRUE(byName["to-sub"].isDirectory && byName["to-sub"].isLink);
    // The link is followed, so it carries its target's inode number.
    EXPECT_EQ(byName["to-sub"].inode, byName["sub"].inode);
    EXPECT_TRUE(byName["dangling"].isLink && !byName["dangling"].isDirectory);
    EXPECT_EQ(byName["dangling"].size, std::string("nowhere").size());
    // With no target to identify, the inode is 0, although the size is still the link's own.
    EXPECT_EQ(byName["dangling"].inode, 0u);
}

}  // namespace
}  // namespace kelvane::os
