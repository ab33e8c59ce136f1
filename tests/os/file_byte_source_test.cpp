/*
 * Checks file reads against a reference: random bytes go to disk and into a MemoryByteSource, and
 * both must accept or refuse the same ranges and deliver the same data. The other tests cover
 * failures, in Open and in a read on an open Descriptor. They look at the error kind or errno,
 * which tells a wrong file type from a failed system call.
 */
#include "os/file_byte_source.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "core/byte_source.h"
#include "support/temp_tree.h"

namespace kelvane::os {
namespace {

TEST(FileByteSource, ReadsWhatTheBytesHoldAcrossItsKeptBlocks) {
    test::TempTree dir;
    std::vector<uint8_t> data(100000);
    std::mt19937 rng(7);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    const std::string path = dir.Path("data.bin");
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before Open.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), data.size());

    auto file = FileByteSource::Open(path);
    ASSERT_TRUE(file.ok());
    MemoryByteSource memory(data);
    ASSERT_EQ(file.value()->Size(), data.size());
    // {~0ull - 3, 8} wraps: offset plus length comes to 4, which a plain end check would accept.
    // {4090, 12} and {16383, 2} straddle multiples of 4096, and {99990, 11} ends one byte past the
    // data.
    struct Range {
        uint64_t offset;
        std::size_t n;
    } ranges[] = {{0, 64},     {4090, 12},  {4096, 8},      {12280, 16},    {12290, 8000},
                  {20000, 4},  {16383, 2},  {0, 100000},    {99990, 10},    {99990, 11},
                  {100000, 0}, {100001, 0}, {50000, 30000}, {~0ull - 3, 8}, {5, 0}};
    for (const auto& r : ranges) {
        std::vector<uint8_t> a(r.n, 0xAA), b(r.n, 0xAA);
        bool okFile = file.value()->ReadAt(r.offset, a.data(), r.n).ok();
        bool okMemory = memory.ReadAt(r.offset, b.data(), r.n).ok();
        EXPECT_EQ(okFile, okMemory) << r.offset << "+" << r.n;
        if (okFile && okMemory) {
            EXPECT_EQ(a, b) << r.offset << "+" << r.n;
        }
    }
}

TEST(FileByteSource, OpensOnlyRegularFiles) {
    test::TempTree dir;
    const std::string fifo = dir.Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO without a writer must not hang the run.
    auto opened = FileByteSource::Open(fifo);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().kind, ErrorKind::Format);
    EXPECT_FALSE(FileByteSource::Open(dir.Root()).ok());
    EXPECT_FALSE(FileByteSource::Open("/dev/null").ok());
    auto missing = FileByteSource::Open(dir.Path("missing"));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind, ErrorKind::System);
    EXPECT_EQ(missing.error().number, ENOENT);
}

TEST(Descriptor, AFailedReadAtGivesTheSystemsError) {
    test::TempTree dir;
    // A folder can be opened but not read, which makes ReadAt fail reliably.
    auto folder = Descriptor::OpenFolder(dir.Root());
    ASSERT_TRUE(folder.ok());
    char buf[4];
    auto got = folder->ReadAt(0, buf, sizeof buf);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().number, EISDIR);
}

}  // namespace
}  // namespace kelvane::os
