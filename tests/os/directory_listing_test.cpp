#include "os/linux/directory_listing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>

#include "support/temp_tree.h"

namespace kelvane::os {
namespace {

using test::TempTree;

// Every name the listing gives, with how often it came.
std::map<std::string, int> ReadNames(DirectoryListing& listing) {
    std::map<std::string, int> seen;
    while (const dirent* d = listing.Next()) ++seen[d->d_name];
    return seen;
}

TEST(DirectoryListingTest, GivesEveryNameOnceAcrossManyReads) {
    // Long names, so that the records take many reads of the buffer.
    TempTree tree;
    std::map<std::string, int> expected{{".", 1}, {"..", 1}};
    for (int i = 0; i < 1500; ++i) {
        const std::string name = std::to_string(i) + "_" + std::string(200, 'n');
        tree.File("many/" + name);
        expected[name] = 1;
    }
    auto folder = Descriptor::OpenFolder(tree.Path("many"));
    ASSERT_TRUE(folder);
    auto listing = DirectoryListing::Open(std::move(folder.value()));
    ASSERT_TRUE(listing);
    EXPECT_EQ(ReadNames(listing.value()), expected);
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
    ++seen[first->Next()->d_name];
    DirectoryListing second = std::move(first.value());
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
    ASSERT_EQ(::rmdir(tree.Path("gone").c_str()), 0);
    ReadNames(listing.value());  // whatever the file system still gives
    EXPECT_FALSE(listing->Failed());
}

TEST(DirectoryListingTest, ClosedDescriptorIsRefused) {
    EXPECT_FALSE(DirectoryListing::Open(Descriptor()));
}

}  // namespace
}  // namespace kelvane::os
