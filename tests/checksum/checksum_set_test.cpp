/*
 * Checks that ChecksumSet::ComputeFile gives, for each selected kind, the text that a one-shot
 * calculator gives for the file's whole content. The tests write a file into a temporary tree,
 * build its entry from stat and compare the fields with expected ones. ComputeFile reports ok for
 * unreadable entries and aborted runs too, so those cases show only in fields left empty.
 */
#include "checksum/checksum_set.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "checksum/crc_calculator.h"
#include "checksum/hash_calculator.h"
#include "support/temp_tree.h"

namespace kelvane {
namespace {

namespace fs = std::filesystem;

class ChecksumSetTest : public ::testing::Test {
protected:
    // Relies on the kinds being numbered from 0 without gaps, as the cast from the loop counter
    // does.
    void SetUp() override {
        for (int k = 0; k < int(kChecksumKinds); ++k) m_all.Add(ChecksumKind(k));
    }

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string path = (m_dir / name).string();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before any test opens the path.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    // Fills in only the mode and the directory attribute; name and size keep their defaults.
    static os::DirEntry EntryOf(const std::string& path) {
        struct stat st;
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        os::DirEntry e;
        e.mode = st.st_mode;
        if (S_ISDIR(st.st_mode)) e.attributes = os::kAttrDirectory;
        return e;
    }
    // The texts of the one-shot calculators over the whole content.
    static ChecksumTexts OneShot(const std::vector<uint8_t>& bytes) {
        ChecksumTexts t;
        // The algorithm number of clsCRC is also the index of its field.
        for (int a : {0, 1}) {
            clsCRC crc;
            crc.Algorithm(a);
            t[std::size_t(a)] = crc.GetCalculatedString(bytes);
        }
        // The order must follow ChecksumKind from MD2 at index 2 on: MD5, third here, lands in
        // t[4].
        const int32_t ids[] = {kCalgMD2, kCalgMD4, kCalgMD5, kCalgSHA, kCalgSHA256};
        for (int i = 0; i < 5; ++i) {
            // Leaves the MD2 field empty above 524288 bytes, the same bound at which
            // BlocksGiveTheOneShotTexts drops MD2 from its set; change both together.
            if (i == 0 && bytes.size() > (std::size_t(1) << 19)) continue;
            cCrypt crypt;
            crypt.EncryptionAlgorithm(ids[i]);
            t[std::size_t(2 + i)] = crypt.GetCalculatedString(bytes);
        }
        return t;
    }

    test::TempTree m_tree;
    // Initialised from m_tree, which must therefore stay declared before it.
    fs::path m_dir = m_tree.Root();
    ChecksumSet m_all;
};

// Sizes around the read block, its slots and the size above which the
// checksums are shared among idle threads: on the caller's thread alone, on
// fewer threads than checksums and on one each.
TEST_F(ChecksumSetTest, BlocksGiveTheOneShotTexts) {
    const std::size_t mib = std::size_t(1) << 20;
    os::Executor two(2), eight(8);
    for (std::size_t size : {std::size_t(0), std::size_t(1), mib / 4 + 3, mib - 1, mib, mib + 1,
                             4 * mib - 1, 4 * mib, 5 * mib + 12345}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> bytes(size);
        // Takes bits 13 to 20 of the product, so i = 1 gives 187. The pattern repeats only after 2
        // MiB, so swapping two neighbouring 1 MiB blocks changes the content.
        for (std::size_t i = 0; i < size; ++i) bytes[i] = uint8_t((i * 2654435761u) >> 13);
        std::string path = Write("f", bytes);
        // MD2 is slow; it takes part in the smaller cases only.
        ChecksumSet set = m_all;
        ChecksumTexts want = OneShot(bytes);
        if (size > mib / 2) {
            set = ChecksumSet();
            for (auto k : {ChecksumKind::CRC16, ChecksumKind::CRC32, ChecksumKind::MD4,
                           ChecksumKind::MD5, ChecksumKind::SHA, ChecksumKind::SHA256})
                set.Add(k);
            want[std::size_t(ChecksumKind::MD2)].reset();
        }
        for (os::Executor* executor : {static_cast<os::Executor*>(nullptr), &two, &eight}) {
            ChecksumBuffer buffer;
            buffer.executor = executor;
            ChecksumTexts got;
            ASSERT_TRUE(set.ComputeFile(path, EntryOf(path), got, buffer).ok());
            EXPECT_EQ(got, want) << (executor ? executor->Threads() : 0) << " threads";
        }
    }
}

TEST_F(ChecksumSetTest, OnlySelectedKindsAndEmptyFileHasZeroByteSums) {
    ChecksumSet set;
    set.Add(ChecksumKind::CRC32);
    set.Add(ChecksumKind::MD5);
    // Adding a kind twice must leave its text the same as adding it once.
    set.Add(ChecksumKind::MD5);
    std::string path = Write("empty", {});
    ChecksumTexts got;
    ASSERT_TRUE(set.ComputeFile(path, EntryOf(path), got).ok());
    // An unselected kind has no text at all, unlike a selected one over an empty file, which has
    // the checksum of zero bytes.
    EXPECT_FALSE(got[0]);
    EXPECT_EQ(got[1], "00000000");
    EXPECT_EQ(got[4], "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_FALSE(got[5]);
}

TEST_F(ChecksumSetTest, UnreadableEntriesGiveEmptyFields) {
    // Nothing opens the fifo for writing, so a blocking open for reading would hang the test
    // instead of failing it.
    std::string fifo = (m_dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    os::DirEntry fifoEntry = EntryOf(fifo);
    os::DirEntry unknownMode;  // what the walk did not know is checked on open
    os::DirEntry regular;
    regular.mode = S_IFREG | 0644;
    struct Case {
        const char* what;
        std::string path;
        os::DirEntry entry;
    } cases[] = {
        {"vanished", (m_dir / "gone").string(), regular},
        {"fifo", fifo, fifoEntry},
        {"fifo in place of a file", fifo, unknownMode},
        {"directory", m_dir.string(), EntryOf(m_dir.string())},
        {"directory in place of a file", m_dir.string(), regular},
        // Opens as a regular file whose read fails.
        {"read error", "/proc/self/mem", regular},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChecksumTexts got;
        // Shows that fields left from an earlier file are cleared even when nothing can be read.
        got[0] = "stale";
        EXPECT_TRUE(m_all.ComputeFile(c.path, c.entry, got).ok());
        EXPECT_EQ(got, ChecksumTexts{});
    }
}

TEST_F(ChecksumSetTest, AbortedRunReadsNoMore) {
    std::string path = Write("f", std::vector<uint8_t>(100, 7));
    // Copied before the abort, so the empty fields below show that copies share the abort state.
    ChecksumSet copy = m_all;  // the workers' view of the same set
    m_all.Abort();
    ChecksumTexts got;
    EXPECT_TRUE(copy.ComputeFile(path, EntryOf(path), got).ok());
    EXPECT_EQ(got, ChecksumTexts{});
}

}  // namespace
}  // namespace kelvane
