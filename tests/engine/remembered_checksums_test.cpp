// Lists with RememberChecksums: each change a file can undergo gives its true
// checksums, and a run over an unchanged tree reads no file's content.
#include "engine/remembered_checksums.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cache/checksum_memory.h"
#include "checksum/checksum_batch.h"
#include "engine/make_list.h"
#include "os/file_identity.h"
#include "os/file_reader.h"
#include "support/child_processes.h"
#include "support/recording_user_interface.h"
#include "support/temp_tree.h"

namespace kelvane {
namespace {

using test::ReadWholeFile;
using test::TempTree;

constexpr int64_t kSecond = 1'000'000'000;

// Counts the bytes the run read for its checksums.
struct CountingUserInterface : test::RecordingUserInterface {
    void SetProgressBytes(std::uint64_t bytes) override { read = std::max(read, bytes); }
    std::uint64_t read = 0;
};

struct ListResult {
    std::string list;
    std::uint64_t read = 0;
    std::vector<std::string> messages;
};

struct RememberedTest : testing::Test {
    TempTree tree;
    std::string memory = tree.Path("cache/checksums.sqlite");
    std::vector<std::string> heads{"ファイル名（相対パス）", "CRC32", "MD5", "SHA"};
    // The runs happen a minute after the files were written, unless a test
    // says otherwise: a file written in the second it is hashed is never
    // remembered.
    int64_t clockAhead = 60 * kSecond;

    ListResult List(bool remember, const std::string& folder = "in") {
        ListOptions options;
        options.Folder = tree.Path(folder);
        options.FileName = tree.Path("out.csv");
        options.SubdirChk = 1;
        options.Heads = heads;
        options.RememberChecksums = remember;
        FolderList folders;
        CountingUserInterface ui;
        std::atomic<bool> cancel{false};
        RunEnvironment env{ui, cancel, true, {}, 2};
        env.checksumMemory = memory;
        const int64_t ahead = clockAhead;
        env.memoryClock = [ahead] { return os::WallClockNs() + ahead; };
        EXPECT_TRUE(MakeListCommand(options, folders, env));
        return ListResult{ReadWholeFile(options.FileName), ui.read, ui.MessageTexts()};
    }

    // The list with every checksum computed from the files.
    std::string TrueList(const std::string& folder = "in") { return List(false, folder).list; }

    std::string In(const std::string& name) const { return tree.Path("in/" + name); }
};

struct stat StatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// Puts the modification time of path back to what st says (as touch -d
// does), which changes the inode's change time.
void PutMtimeBack(const std::string& path, const struct stat& st) {
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

void WriteInPlace(const std::string& path, const std::string& bytes, int flags = 0) {
    const int fd = ::open(path.c_str(), O_WRONLY | flags);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    ::close(fd);
}

// Past the file system's time stamp tick, so that a change made now cannot
// carry the stamps of the first run's files by chance.
void NextTick() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

TEST_F(RememberedTest, ASecondRunOverAnUnchangedTreeReadsNoContent) {
    tree.File("in/a.txt", "alpha");
    tree.File("in/sub/b.bin", std::string(3 << 20, 'b'));  // a large file, read in blocks
    tree.File("in/empty");
    tree.Symlink("in/link", "a.txt");
    for (int i = 0; i < 40; ++i) tree.File("in/many/" + std::to_string(i), std::to_string(i * i));

    const std::string truth = TrueList();
    const ListResult first = List(true);
    EXPECT_EQ(first.list, truth);
    EXPECT_GT(first.read, uint64_t(3 << 20));
    const ListResult second = List(true);
    EXPECT_EQ(second.list, truth);
    // The link is read through each time: its target may change under it.
    EXPECT_EQ(second.read, 5u);
    EXPECT_TRUE(second.messages.empty());
}

TEST_F(RememberedTest, EveryChangeOfAFileGivesItsTrueChecksums) {
    struct Change {
        const char* what;
        std::function<void(const std::string& path, const struct stat& before)> apply;
    };
    const Change changes[] = {
        {"content rewritten in place, size and mtime kept (ctime changes)",
         [](const std::string& p, const struct stat& st) {
             WriteInPlace(p, "BEFORE");
             PutMtimeBack(p, st);
         }},
        {"content replaced, then touch -d back to the old mtime",
         [](const std::string& p, const struct stat& st) {
             test::WriteWholeFile(p, "beforX");
             PutMtimeBack(p, st);
         }},
        {"replaced by rename with the same size and mtime",
         [](const std::string& p, const struct stat& st) {
             const std::string other = p + ".new";
             test::WriteWholeFile(other, "bEfOrE");
             PutMtimeBack(other, st);
             ASSERT_EQ(std::rename(other.c_str(), p.c_str()), 0);
         }},
        {"truncated and grown again to the same size",
         [](const std::string& p, const struct stat& st) {
             ASSERT_EQ(::truncate(p.c_str(), 0), 0);
             WriteInPlace(p, "b4f0r3");
             PutMtimeBack(p, st);
         }},
        {"changed through a hard link of it",
         [](const std::string& p, const struct stat& st) {
             const std::string link = p + ".link";
             ASSERT_EQ(::link(p.c_str(), link.c_str()), 0);
             WriteInPlace(link, "linked");
             PutMtimeBack(p, st);
         }},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        for (const char* suffix : {"", "-wal", "-shm"}) std::remove((memory + suffix).c_str());
        tree.File("in/f", "before");
        tree.File("in/other", "unchanged");
        std::remove(In("f.link").c_str());
        ASSERT_EQ(List(true).list, TrueList());
        const struct stat before = StatOf(In("f"));
        NextTick();
        change.apply(In("f"), before);
        EXPECT_EQ(StatOf(In("f")).st_size, before.st_size);
        const ListResult again = List(true);
        EXPECT_EQ(again.list, TrueList());
        EXPECT_GE(again.read, 6u);
        EXPECT_TRUE(again.messages.empty());
    }
}

TEST_F(RememberedTest, AFileHashedInTheSecondItWasWrittenIsReadAgain) {
    clockAhead = 0;
    tree.File("in/fresh", "first");
    ASSERT_EQ(List(true).list, TrueList());
    const struct stat before = StatOf(In("fresh"));
    // Within the same time stamp tick, maybe: nothing tells the two apart
    // but the bytes.
    WriteInPlace(In("fresh"), "FIRST");
    PutMtimeBack(In("fresh"), before);
    const ListResult again = List(true);
    EXPECT_EQ(again.list, TrueList());
    EXPECT_EQ(again.read, 5u);
}

// A stamp whose nanoseconds do not fit in 64 bits gives the file no
// identity: it is read on every run, never taken from the memory.
TEST_F(RememberedTest, AFileStampedCenturiesAwayIsReadEachTime) {
    tree.File("in/far", "future");
    const timespec times[2] = {{1'900'000'000'000, 0}, {1'900'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, In("far").c_str(), times, 0), 0);
    const std::string truth = TrueList();
    EXPECT_EQ(List(true).list, truth);
    const ListResult again = List(true);
    EXPECT_EQ(again.list, truth);
    EXPECT_EQ(again.read, 6u);
}

TEST_F(RememberedTest, KindsAskedForLaterAreComputedAndTheRememberedOnesKept) {
    tree.File("in/a", "some bytes");
    heads = {"ファイル名（相対パス）", "MD5"};
    const std::string md5Only = TrueList();
    EXPECT_EQ(List(true).list, md5Only);

    heads = {"ファイル名（相対パス）", "MD5", "SHA256"};
    const ListResult both = List(true);
    EXPECT_EQ(both.list, TrueList());
    EXPECT_EQ(both.read, 10u);  // read once more, for SHA256 alone

    heads = {"ファイル名（相対パス）", "SHA256", "MD5"};
    const ListResult again = List(true);
    EXPECT_EQ(again.list, TrueList());
    EXPECT_EQ(again.read, 0u);
    heads = {"ファイル名（相対パス）", "MD5"};
    EXPECT_EQ(List(true).read, 0u);
}

TEST_F(RememberedTest, ADamagedMemoryIsToldOnceAndTheRunComputesEverything) {
    tree.File("in/a", "alpha");
    tree.File("in/b", "beta");
    tree.Folder("cache");
    test::WriteWholeFile(memory, std::string(10000, '\x5a'));
    const ListResult damaged = List(true);
    EXPECT_EQ(damaged.list, TrueList());
    ASSERT_EQ(damaged.messages.size(), 1u);
    EXPECT_NE(damaged.messages[0].find(memory), std::string::npos);
    // Started anew: the next run takes everything from it.
    const ListResult next = List(true);
    EXPECT_EQ(next.read, 0u);
    EXPECT_TRUE(next.messages.empty());
}

TEST_F(RememberedTest, TwoRunsAtOnceBothListTrulyAndShareTheMemory) {
    for (int i = 0; i < 300; ++i)
        tree.File("in/d" + std::to_string(i % 7) + "/" + std::to_string(i), std::to_string(i));
    const std::string truth = TrueList();
    const auto codes = test::RunInChildren(2, [&](int index) {
        ListOptions options;
        options.Folder = tree.Path("in");
        options.FileName = tree.Path("out" + std::to_string(index) + ".csv");
        options.SubdirChk = 1;
        options.Heads = heads;
        options.RememberChecksums = true;
        FolderList folders;
        test::RecordingUserInterface ui;
        std::atomic<bool> cancel{false};
        RunEnvironment env{ui, cancel, true, {}, 2};
        env.checksumMemory = memory;
        env.memoryClock = [] { return os::WallClockNs() + 60 * kSecond; };
        if (!MakeListCommand(options, folders, env)) return 1;
        return ui.messages.empty() ? 0 : 2;
    });
    EXPECT_EQ(codes, (std::vector<int>{0, 0}));
    EXPECT_EQ(ReadWholeFile(tree.Path("out0.csv")), truth);
    EXPECT_EQ(ReadWholeFile(tree.Path("out1.csv")), truth);
    EXPECT_EQ(List(true).read, 0u);
}

TEST_F(RememberedTest, AFileOfAnotherMountWithTheSameInodeNumberIsNotTakenForTheFirst) {
    // Two fresh tmpfs mounts number their files alike; a file made in each
    // at once has the same inode number, size and time stamps, and only the
    // device tells them apart.
    const int code = test::RunInChild([&] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return 77;
        const std::string x = tree.Folder("in/x"), y = tree.Folder("in/y");
        if (::mount("tmpfs", x.c_str(), "tmpfs", 0, "size=1m") != 0 ||
            ::mount("tmpfs", y.c_str(), "tmpfs", 0, "size=1m") != 0)
            return 77;
        for (int attempt = 0; attempt < 20; ++attempt) {
            std::remove((x + "/f").c_str());
            std::remove((y + "/f").c_str());
            test::WriteWholeFile(x + "/f", "one!");
            test::WriteWholeFile(y + "/f", "two!");
            struct stat a {
            }, b{};
            ::stat((x + "/f").c_str(), &a);
            ::stat((y + "/f").c_str(), &b);
            if (a.st_ino != b.st_ino) return 78;
            if (a.st_mtim.tv_nsec != b.st_mtim.tv_nsec || a.st_ctim.tv_nsec != b.st_ctim.tv_nsec ||
                a.st_mtim.tv_sec != b.st_mtim.tv_sec || a.st_ctim.tv_sec != b.st_ctim.tv_sec)
                continue;
            if (List(true, "in/x").list != TrueList("in/x")) return 1;
            if (List(true, "in/y").list != TrueList("in/y")) return 2;
            return 0;
        }
        return 79;
    });
    if (code == 77) GTEST_SKIP() << "no mount namespace here to mount two tmpfs in";
    if (code == 78) GTEST_SKIP() << "this kernel numbers the files of two tmpfs apart";
    if (code == 79) GTEST_SKIP() << "the two files never got the same time stamps";
    EXPECT_EQ(code, 0);
}

// The listing's look at a file is its identity before the read; a file
// rewritten after that look (its size and modification time put back) is
// read as it is now, and what was read is not remembered under what the
// listing saw: the open file itself tells the change.
TEST_F(RememberedTest, AFileChangedAfterTheListingSawItIsNotRememberedUnderThatLook) {
    tree.File("in/f", "old content");
    const std::string folder = tree.Path("in/");
    const auto look = [&] {
        auto opened = os::FileFolder::Open(folder);
        return opened ? opened->Identify("f") : std::nullopt;
    };
    const std::optional<os::FileIdentity> seen = look();
    ASSERT_TRUE(seen);
    const struct stat before = StatOf(In("f"));
    NextTick();
    WriteInPlace(In("f"), "new content");
    PutMtimeBack(In("f"), before);
    const std::optional<os::FileIdentity> now = look();
    ASSERT_TRUE(now);
    ASSERT_EQ(now->modifiedNs, seen->modifiedNs);
    ASSERT_NE(now->changedNs, seen->changedNs);

    ChecksumSet set;
    for (ChecksumKind k : {ChecksumKind::CRC32, ChecksumKind::MD5, ChecksumKind::SHA}) set.Add(k);
    const ChecksumBatch batch(set);
    ChecksumBuffer buffer;
    const std::string path = In("f");
    os::DirEntry entry;
    entry.name = "f";
    entry.mode = S_IFREG | 0644;
    entry.sizeLow = uint32_t(now->size);
    std::vector<ChecksumTexts> truth(1);
    const BatchFile file{path, &entry};
    ASSERT_TRUE(batch.Compute({&file, 1}, truth, buffer));

    tree.File("in/other", "x");  // another file, remembered as it was seen
    os::DirEntry otherEntry = entry;
    otherEntry.name = "other";
    otherEntry.sizeLow = 1;
    otherEntry.identity = [&] {
        auto opened = os::FileFolder::Open(folder);
        return opened ? opened->Identify("other") : std::nullopt;
    }();
    ASSERT_TRUE(otherEntry.identity);
    const std::string otherPath = In("other");
    const BatchFile both[] = {file, BatchFile{otherPath, &otherEntry}};

    // Each a run of its own (a memory that opened empty recalls nothing).
    const int64_t ahead = clockAhead;
    const auto clock = [ahead] { return os::WallClockNs() + ahead; };
    const auto run = [&](const os::FileIdentity& identity) {
        ChecksumMemory remembered(memory, clock);
        entry.identity = identity;
        std::vector<ChecksumTexts> out(2);
        EXPECT_TRUE(ComputeRemembering(set, batch, remembered, both, out, buffer));
        EXPECT_EQ(out[0], truth[0]);
        EXPECT_EQ(remembered.TakeProblem(), "");
    };
    const auto recalled = [&](const os::FileIdentity& identity) {
        ChecksumMemory remembered(memory, clock);
        std::vector<ChecksumTexts> out(1);
        remembered.Recall({&identity, 1}, out);
        return out[0][std::size_t(ChecksumKind::MD5)].has_value();
    };
    run(*seen);
    EXPECT_FALSE(recalled(*seen));
    EXPECT_TRUE(recalled(*otherEntry.identity));
    // Seen as it is, it is remembered.
    run(*now);
    EXPECT_TRUE(recalled(*now));
}

}  // namespace
}  // namespace kelvane
