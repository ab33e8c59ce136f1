#include "checksum/checksum_batch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "checksum/hash_calculator.h"
#include "support/temp_tree.h"

namespace kelvane {
namespace {

using checksum::LaneKernel;

constexpr std::size_t kMiB = std::size_t(1) << 20;

// The entry as a listing gives it, named as the last part of path.
os::DirEntry EntryOf(const std::string& path) {
    struct stat st;
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    os::DirEntry e;
    e.name = path.substr(path.rfind('/') + 1);
    e.mode = st.st_mode;
    e.sizeHigh = uint32_t(uint64_t(st.st_size) >> 32);
    e.sizeLow = uint32_t(st.st_size);
    if (S_ISDIR(st.st_mode)) e.attributes = os::kAttrDirectory;
    return e;
}

class ChecksumBatchTest : public ::testing::Test {
protected:
    // A file of the given size with bytes that differ from file to file,
    // forty to a folder.
    void AddFile(std::size_t size) {
        std::string bytes(size, '\0');
        for (auto& b : bytes) b = char(m_rng());
        const std::size_t n = m_paths.size();
        const std::string path =
            m_tree.File("d" + std::to_string(n / 40) + "/f" + std::to_string(n), bytes);
        Add(path, EntryOf(path));
    }
    void Add(const std::string& path, const os::DirEntry& entry) {
        m_paths.push_back(path);
        m_entries.push_back(entry);
    }

    // ComputeFile one file at a time: what every kernel must give.
    std::vector<ChecksumTexts> OneByOne(const ChecksumSet& set) const {
        std::vector<ChecksumTexts> want(m_paths.size());
        for (std::size_t i = 0; i < m_paths.size(); ++i)
            EXPECT_TRUE(set.ComputeFile(m_paths[i], m_entries[i], want[i]).ok());
        return want;
    }
    // groupThreads: what the pipeline tells the worker's groups of large
    // files (ChecksumBuffer::groupThreads).
    std::vector<ChecksumTexts> Batched(const ChecksumSet& set, std::optional<LaneKernel> kernel,
                                       unsigned groupThreads = 0) {
        std::vector<BatchFile> files;
        for (std::size_t i = 0; i < m_paths.size(); ++i)
            files.push_back(BatchFile{m_paths[i], &m_entries[i]});
        std::vector<ChecksumTexts> got(files.size());
        got[0][0] = "stale";
        ChecksumBuffer buffer;
        buffer.groupThreads = groupThreads;
        buffer.executor = &m_executor;
        EXPECT_TRUE(ChecksumBatch(set, kernel).Compute(files, got, buffer).ok());
        return got;
    }
    void ExpectEveryKernelGivesOneByOne(const ChecksumSet& set,
                                        std::initializer_list<unsigned> groupThreads = {0}) {
        const std::vector<ChecksumTexts> want = OneByOne(set);
        for (std::optional<LaneKernel> kernel :
             {std::optional<LaneKernel>(), std::optional(LaneKernel::Scalar),
              std::optional(LaneKernel::Interleave), std::optional(LaneKernel::Avx2),
              std::optional(LaneKernel::Avx512)})
            for (unsigned threads : groupThreads) {
                const std::vector<ChecksumTexts> got = Batched(set, kernel, threads);
                ASSERT_EQ(got.size(), want.size());
                for (std::size_t i = 0; i < want.size(); ++i)
                    EXPECT_EQ(got[i], want[i])
                        << m_paths[i] << " (" << m_entries[i].Size() << " bytes), kernel "
                        << (kernel ? checksum::LaneKernelName(*kernel) : "chosen") << ", "
                        << threads << " group threads";
            }
    }

    test::TempTree m_tree;
    os::Executor m_executor{3};  // the group's threads besides the caller's
    std::mt19937 m_rng{20240601};
    std::vector<std::string> m_paths;
    std::vector<os::DirEntry> m_entries;
};

ChecksumSet SetOf(std::initializer_list<ChecksumKind> kinds) {
    ChecksumSet set;
    for (ChecksumKind k : kinds) set.Add(k);
    return set;
}

// Every checksum, MD2 included, over many small files of random sizes in
// several folders with entries that are not files or cannot be read among
// them: each is opened by name in its folder, or by path where that is not
// possible.
TEST_F(ChecksumBatchTest, SmallFilesAndUnreadableEntriesMatchOneByOne) {
    const std::string fifo = m_tree.Folder("d1") + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string device = m_tree.Symlink("d2/zero", "/dev/zero");
    // What the walk saw: a regular file of that name (since replaced).
    const auto regular = [](const std::string& path) {
        os::DirEntry e;
        e.name = path.substr(path.rfind('/') + 1);
        e.mode = S_IFREG | 0644;
        e.sizeLow = 10;
        return e;
    };
    for (std::size_t n : {0, 1, 55, 56, 63, 64, 65, 119, 120, 128}) AddFile(n);
    for (int i = 0; i < 150; ++i) {
        AddFile(m_rng() % 9000);
        if (i == 20) Add(m_tree.Path("d0/gone"), regular("gone"));
        if (i == 25) Add(m_tree.Path("no-folder/gone"), regular("gone"));
        if (i == 40) Add(fifo, EntryOf(fifo));
        if (i == 45) Add(fifo, regular(fifo));  // never read, not waited for
        if (i == 50) Add(device, regular(device));
        if (i == 60) Add(fifo, os::DirEntry{});  // mode and name unknown: checked on open
        if (i == 80) Add(m_tree.Root(), EntryOf(m_tree.Root()));
        if (i == 100) Add("/proc/self/mem", regular("mem"));  // opens, then the read fails
    }
    ExpectEveryKernelGivesOneByOne(
        SetOf({ChecksumKind::CRC16, ChecksumKind::CRC32, ChecksumKind::MD2, ChecksumKind::MD4,
               ChecksumKind::MD5, ChecksumKind::SHA, ChecksumKind::SHA256}));
}

// Files around the one-read limit, one past the size above which each
// checksum has its own thread, and more small bytes than one buffer holds; a
// file whose entry says it is small but that grew since the walk.
TEST_F(ChecksumBatchTest, LargeFilesAndAFullBufferMatchOneByOne) {
    for (std::size_t n : {kMiB - 1, kMiB, kMiB + 1, 5 * kMiB + 3}) AddFile(n);
    for (int i = 0; i < 8; ++i) AddFile(kMiB - 1 - m_rng() % 1000);
    for (int i = 0; i < 40; ++i) AddFile(m_rng() % 70000);
    AddFile(2 * kMiB);
    m_entries.back().sizeLow = 100;
    ExpectEveryKernelGivesOneByOne(SetOf({ChecksumKind::CRC32, ChecksumKind::MD4, ChecksumKind::MD5,
                                          ChecksumKind::SHA, ChecksumKind::SHA256}));
}

// Large files hashed side by side, more than one group of them: every
// remainder of the last block, both sides of the padding boundary, files
// that shrank or grew since the walk, and entries that are no file or cannot
// be read among them; all on the worker's thread alone and shared among
// threads.
TEST_F(ChecksumBatchTest, LargeFilesSideBySideMatchOneByOne) {
    for (std::size_t n :
         {kMiB, kMiB + 1, kMiB + 55, kMiB + 56, kMiB + 63, kMiB + 64 + 55, 2 * kMiB + 17, 3 * kMiB})
        AddFile(n);
    AddFile(kMiB + 5);
    m_entries.back().sizeLow = uint32_t(4 * kMiB);  // shrank since the walk
    AddFile(2 * kMiB + 1);
    m_entries.back().sizeLow = uint32_t(kMiB);  // grew
    os::DirEntry large;
    large.mode = S_IFREG | 0644;
    large.sizeLow = uint32_t(2 * kMiB);
    Add(m_tree.Path("gone"), large);
    Add("/proc/self/mem", large);  // opens, then the read fails
    const std::string fifo = m_tree.Path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    os::DirEntry unknown = large;  // mode unknown: checked on open
    unknown.mode = 0;
    Add(fifo, unknown);
    for (std::size_t n : {kMiB + 3, kMiB + 200, 2 * kMiB - 1, kMiB - 40, kMiB + 7, kMiB + 8,
                          kMiB + 9, kMiB + 10, kMiB + 11})
        AddFile(n);
    ExpectEveryKernelGivesOneByOne(
        SetOf({ChecksumKind::CRC16, ChecksumKind::CRC32, ChecksumKind::MD4, ChecksumKind::MD5,
               ChecksumKind::SHA, ChecksumKind::SHA256}),
        {0, 1, 2});
}

// A file far larger than the others of its folder is hashed alone (in
// lanes it would run on by itself at a lane's pace); files alike are
// grouped, as few groups as fill the lanes.
TEST(ChecksumBatchShare, TheLargestAloneTheOthersInFullGroups) {
    ChecksumSet set;
    set.Add(ChecksumKind::MD5);
    const ChecksumBatch batch(set);
    if (batch.LaneFill() < 2) GTEST_SKIP() << "no lanes on this processor";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The costs are timed at start-up: instrumented lane kernels against an
    // uninstrumented nettle make lanes look dear, and every file goes alone.
    GTEST_SKIP() << "the measured costs of instrumented kernels decide otherwise";
#endif
    const uint64_t mib = uint64_t(1) << 20;
    std::vector<uint64_t> alike(40, 2 * mib);
    ChecksumBatch::LargeFileShare share = batch.ShareLargeFiles(alike, 8);
    EXPECT_EQ(share.aloneFrom, UINT64_MAX);
    const std::size_t groups = (40 + batch.LaneFill() - 1) / batch.LaneFill();
    EXPECT_EQ(share.together, (40 + groups - 1) / groups);
    std::vector<uint64_t> withVideo(10, 2 * mib);
    withVideo.insert(withVideo.begin() + 3, 2000 * mib);
    share = batch.ShareLargeFiles(withVideo, 8);
    EXPECT_EQ(share.aloneFrom, 2000 * mib);
    EXPECT_EQ(share.together, 10u);
    // With a kernel forced, every file stays in its lanes.
    const ChecksumBatch forced(set, LaneKernel::Interleave);
    EXPECT_EQ(forced.ShareLargeFiles(withVideo, 8).aloneFrom, UINT64_MAX);
}

// From one to forty large files at once, of mixed sizes, with empty files
// between them: more than one group, each as one by one.
TEST_F(ChecksumBatchTest, OneToFortyLargeFilesMatchOneByOne) {
    const ChecksumSet set = SetOf({ChecksumKind::CRC32, ChecksumKind::MD5, ChecksumKind::SHA});
    for (std::size_t count : {std::size_t(1), std::size_t(2), std::size_t(17), std::size_t(40)}) {
        SCOPED_TRACE(count);
        m_paths.clear();
        m_entries.clear();
        for (std::size_t i = 0; i < count; ++i) {
            AddFile(kMiB + m_rng() % (i % 5 == 0 ? 3 * kMiB : 3000));
            if (i % 7 == 0) AddFile(0);
        }
        ExpectEveryKernelGivesOneByOne(set, {0, 2});
    }
}

// MD2 of large files in lanes too: every remainder of its 16-byte block
// around the padding, beside a digest of 64-byte blocks.
TEST_F(ChecksumBatchTest, LargeFilesSideBySideMatchOneByOneInMd2) {
    for (std::size_t n : {kMiB, kMiB + 1, kMiB + 15, kMiB + 16, kMiB + 17, kMiB + 100}) AddFile(n);
    ExpectEveryKernelGivesOneByOne(SetOf({ChecksumKind::MD2, ChecksumKind::MD5}), {0, 2});
}

// Few descriptors left: a group takes the files it can open and the rest
// follow, every field as one by one; with none left at all, the batch
// fails for want of them (the run ends) rather than leave fields empty.
TEST_F(ChecksumBatchTest, LargeFilesShortOfDescriptorsShrinkTheGroupOrFail) {
    for (int i = 0; i < 12; ++i) AddFile(kMiB + 1000 * i);
    AddFile(5000);  // a small one, read whole
    const ChecksumSet set = SetOf({ChecksumKind::CRC32, ChecksumKind::MD5, ChecksumKind::SHA});
    const std::vector<ChecksumTexts> want = OneByOne(set);
    std::vector<BatchFile> files;
    for (std::size_t i = 0; i < m_paths.size(); ++i)
        files.push_back(BatchFile{m_paths[i], &m_entries[i]});
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // Exactly room descriptors free: a low limit, every free one below it
    // taken, then room of them given back.
    const auto run = [&](std::size_t room, std::vector<ChecksumTexts>& got) {
        int top = 0;
        for (int fd = 0; fd < 4096; ++fd)
            if (::fcntl(fd, F_GETFD) != -1) top = fd + 1;
        rlimit low = saved;
        low.rlim_cur = rlim_t(top) + 16;
        EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
        std::vector<int> held;
        for (int fd; (fd = ::dup(0)) != -1;) held.push_back(fd);
        for (std::size_t i = 0; i < room && !held.empty(); ++i) {
            ::close(held.back());
            held.pop_back();
        }
        got.assign(files.size(), {});
        ChecksumBuffer buffer;
        buffer.groupThreads = 1;
        const Result<void> done = ChecksumBatch(set).Compute(files, got, buffer);
        for (int fd : held) ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &saved);
        return done;
    };
    std::vector<ChecksumTexts> got;
    for (std::size_t room : {2, 5}) {
        EXPECT_TRUE(run(room, got).ok()) << "room for " << room;
        for (std::size_t i = 0; i < want.size(); ++i)
            EXPECT_EQ(got[i], want[i]) << m_paths[i] << ", room for " << room;
    }
    const Result<void> none = run(0, got);
    ASSERT_FALSE(none.ok());
    EXPECT_TRUE(none.error().Is(SystemCause::Resource)) << none.error().description;
}

// A large file cut short, grown or written anew while its group reads it:
// every field is of the same bytes, a prefix of what the file held (or all
// are empty); the other files of the group are not disturbed.
TEST_F(ChecksumBatchTest, FileChangedWhileItsGroupReadsItGivesFieldsOfOnePrefix) {
    struct Case {
        const char* what;
        std::size_t cutTo;   // truncated to this length, or
        std::size_t append;  // this many bytes added at its end,
        bool rewrite;        // by writing it anew (it is empty for a moment)
    };
    const ChecksumSet set = SetOf({ChecksumKind::CRC32, ChecksumKind::MD5, ChecksumKind::SHA});
    for (const Case& c :
         {Case{"cut", 700001, 0, false}, Case{"cut to nothing", 0, 0, false},
          Case{"grown", 0, kMiB + 123, false}, Case{"written anew", 0, kMiB + 123, true}})
        for (unsigned threads : {2u, 3u}) {
            m_paths.clear();
            m_entries.clear();
            for (int i = 0; i < 3; ++i) AddFile(2 * kMiB + 1000 * i);
            const std::vector<ChecksumTexts> want = OneByOne(set);
            std::string bytes(3 * kMiB + 17, '\0');
            for (auto& b : bytes) b = char(m_rng());
            const std::string changing = m_tree.File("changing", bytes);
            Add(changing, EntryOf(changing));
            std::string later = c.append ? bytes : bytes.substr(0, c.cutTo);
            for (std::size_t i = 0; i < c.append; ++i) later += char(m_rng());

            // The change comes once a part of the group has been read.
            const uint64_t before = set.BytesRead();
            std::atomic<bool> done{false};
            std::thread changer([&] {
                while (!done && set.BytesRead() - before < 3 * kMiB) std::this_thread::yield();
                if (c.rewrite) {
                    test::WriteWholeFile(changing, later);
                } else if (c.append) {
                    std::ofstream(changing, std::ios::binary | std::ios::app)
                        << later.substr(bytes.size());
                } else {
                    ASSERT_EQ(::truncate(changing.c_str(), off_t(c.cutTo)), 0);
                }
            });
            const std::vector<ChecksumTexts> got = Batched(set, std::nullopt, threads);
            done = true;
            changer.join();

            const std::string context =
                std::string(c.what) + ", " + std::to_string(threads) + " group threads";
            for (std::size_t i = 0; i < want.size(); ++i)
                EXPECT_EQ(got[i], want[i]) << m_paths[i] << ", " << context;
            const ChecksumTexts& g = got.back();
            if (g == ChecksumTexts{}) continue;
            // The prefixes it may have been read as: up to any 4 KiB, or up to
            // either length. A read that meets a truncation may also see the
            // page it cut already zeroed past the cut (the kernel sets the
            // size first): those bytes are what the file held then.
            std::vector<std::string> texts{c.append ? later : bytes};
            if (!c.append && !c.rewrite) {
                std::string zeroed = bytes;
                const std::size_t pageEnd = (c.cutTo + 4095) / 4096 * 4096;
                std::fill(zeroed.begin() + std::ptrdiff_t(c.cutTo),
                          zeroed.begin() + std::ptrdiff_t(pageEnd), '\0');
                texts.push_back(std::move(zeroed));
            }
            std::vector<std::size_t> lengths;
            for (std::size_t n = 0; n <= texts[0].size(); n += 4096) lengths.push_back(n);
            lengths.push_back(bytes.size());
            lengths.push_back(later.size());
            std::sort(lengths.begin(), lengths.end());
            const std::string* read = nullptr;
            std::optional<std::size_t> length;
            for (const std::string& text : texts) {
                cCrypt md5;
                ASSERT_TRUE(md5.EncryptionAlgorithm(kCalgMD5));
                std::size_t hashed = 0;
                for (std::size_t n : lengths) {
                    md5.Update(reinterpret_cast<const uint8_t*>(text.data()) + hashed, n - hashed);
                    hashed = n;
                    cCrypt copy = md5;
                    if (copy.Finish() == g[std::size_t(ChecksumKind::MD5)])
                        read = &text, length = n;
                }
            }
            ASSERT_TRUE(length) << "MD5 of no prefix, " << context;
            ChecksumTexts prefix;
            const ChecksumKind kinds[] = {ChecksumKind::CRC32, ChecksumKind::MD5,
                                          ChecksumKind::SHA};
            set.ComputeBytes({reinterpret_cast<const uint8_t*>(read->data()), *length}, kinds,
                             prefix);
            EXPECT_EQ(g, prefix) << "the first " << *length << " bytes, " << context;
        }
}

TEST_F(ChecksumBatchTest, AbortedRunGivesEmptyFields) {
    for (int i = 0; i < 5; ++i) AddFile(100);
    ChecksumSet set = SetOf({ChecksumKind::MD5});
    set.Abort();
    for (const ChecksumTexts& t : Batched(set, std::nullopt)) EXPECT_EQ(t, ChecksumTexts{});
}

}  // namespace
}  // namespace kelvane
