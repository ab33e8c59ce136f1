#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/folder_listing.h"
#include "os/descriptor.h"
#include "os/directory_search.h"
#include "os/entry_list.h"
#include "support/temp_tree.h"

namespace kelvane::os {
namespace {

// Paths of a deep tree pass PATH_MAX while every name is short; the search
// and the readers must still reach what lies at the bottom.
TEST(LongPaths, DeepFoldersAreListedAndTheirFilesRead) {
    test::TempTree t;
    std::string path = t.Root();
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    const std::string name(40, 'd');
    for (int level = 0; level < 150; ++level) {  // about 6,200 bytes
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
        path += "/" + name;
    }
    const int file = ::openat(fd, "leaf.txt", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, "hello", 5), 5);
    ::close(file);
    ::close(fd);
    ASSERT_GT(path.size(), std::size_t(PATH_MAX));

    const kelvane::IncludePatterns txt({"*.txt"});
    EntryList entries;
    ASSERT_TRUE(kelvane::ListFolder(path + "/", txt, {}, entries));
    ASSERT_EQ(entries.Count(), 1u);
    EXPECT_EQ(entries.Name(0), "leaf.txt");
    EXPECT_EQ(entries.Size(0), 5u);
    // Through the walk's top, the rest of the path is still too long for one call.
    WalkBase top(t.Root());
    EntryList below;
    ASSERT_TRUE(kelvane::ListFolder(path + "/", txt, {}, below, {FolderPlace{&top, true}}));
    ASSERT_EQ(below.Count(), 1u);
    EXPECT_EQ(below.Name(0), "leaf.txt");

    DescriptorStatus status;
    auto opened = Descriptor::OpenRegularFile(path + "/leaf.txt", status);
    ASSERT_TRUE(opened) << opened.error().description;
    char buf[8] = {};
    auto got = opened->ReadAt(0, buf, sizeof buf);
    ASSERT_TRUE(got);
    EXPECT_EQ(got.value(), 5u);
    EXPECT_EQ(std::string(buf), "hello");

    auto missing = Descriptor::OpenRegularFile(path + "/none.txt", status);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().number, ENOENT);
}

}  // namespace
}  // namespace kelvane::os
