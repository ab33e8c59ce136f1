// The checksum memory on its own: what it gives back, for which identity,
// and what it does with a damaged or foreign file.
#include "cache/checksum_memory.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "support/child_processes.h"
#include "support/temp_tree.h"

namespace kelvane {
namespace {

using test::TempTree;

constexpr int64_t kSecond = 1'000'000'000;
constexpr int64_t kDay = 86400 * kSecond;
constexpr int64_t kNow = 20'000 * kDay;  // a moment in 2024

os::FileIdentity Identity(uint64_t inode = 7) {
    return os::FileIdentity{2049, inode, 5, kNow - 60 * kSecond, kNow - 30 * kSecond};
}

ChecksumTexts Sums(std::string md5) {
    ChecksumTexts t;
    t[std::size_t(ChecksumKind::CRC32)] = "0A1B2C3D";
    t[std::size_t(ChecksumKind::MD5)] = std::move(md5);
    return t;
}
ChecksumTexts Sums() { return Sums("0123456789abcdef0123456789abcdef"); }

// A file read from the moment kNow on.
RememberedFile Entry(const os::FileIdentity& id, const ChecksumTexts& texts) {
    RememberedFile f;
    f.identity = id;
    f.texts = texts;
    f.readFromNs = kNow;
    return f;
}

ChecksumTexts RecallOne(ChecksumMemory& memory, const os::FileIdentity& id) {
    ChecksumTexts out;
    memory.Recall({&id, 1}, {&out, 1});
    return out;
}

struct MemoryTest : testing::Test {
    TempTree tree;
    std::string path = tree.Path("cache/kelvane/checksums.sqlite");
    int64_t now = kNow;
    std::function<int64_t()> clock = [this] { return now; };
};

TEST_F(MemoryTest, GivesBackExactlyWhatWasRememberedForTheSameIdentityOnly) {
    {
        ChecksumMemory memory(path, clock);
        const RememberedFile f = Entry(Identity(), Sums());
        memory.Remember({&f, 1});
        EXPECT_EQ(memory.TakeProblem(), "");
    }
    ChecksumMemory memory(path, clock);
    EXPECT_EQ(RecallOne(memory, Identity()), Sums());

    // Any field of the identity that differs: another file or another content
    // (another mount whose file has the same inode number among them).
    const auto changed = [](auto change) {
        os::FileIdentity id = Identity();
        change(id);
        return id;
    };
    const os::FileIdentity others[] = {
        changed([](os::FileIdentity& id) { id.device = 2050; }),
        changed([](os::FileIdentity& id) { id.inode = 8; }),
        changed([](os::FileIdentity& id) { id.size = 6; }),
        changed([](os::FileIdentity& id) { id.modifiedNs += 1; }),
        changed([](os::FileIdentity& id) { id.changedNs += 1; }),
    };
    for (const auto& id : others) EXPECT_EQ(RecallOne(memory, id), ChecksumTexts{});
    EXPECT_EQ(memory.TakeProblem(), "");
}

TEST_F(MemoryTest, TextsComeBackInTheirOwnCaseAndOnlyTheKindsRemembered) {
    ChecksumTexts all;
    all[0] = "ABCD";
    all[1] = "0A1B2C3D";
    all[2] = std::string(32, 'e');
    all[3] = std::string(32, 'f');
    all[4] = std::string(32, 'a');
    all[5] = std::string(40, 'b');
    all[6] = std::string(64, 'c');
    // A text that is no checksum of its kind is not kept.
    ChecksumTexts odd = Sums("not hexadecimal");
    {
        ChecksumMemory memory(path, clock);
        const RememberedFile f = Entry(Identity(), all), g = Entry(Identity(9), odd);
        memory.Remember({&f, 1});
        memory.Remember({&g, 1});
    }
    ChecksumMemory memory(path, clock);
    EXPECT_EQ(RecallOne(memory, Identity()), all);
    odd[std::size_t(ChecksumKind::MD5)].reset();
    EXPECT_EQ(RecallOne(memory, Identity(9)), odd);
}

TEST_F(MemoryTest, AFileChangedWithinTwoSecondsBeforeItWasReadIsNotRemembered) {
    struct Case {
        int64_t modifiedAgo, changedAgo;
        bool remembered;
    } cases[] = {
        {60 * kSecond, 30 * kSecond, true}, {3 * kSecond, 3 * kSecond, true},
        {kSecond, 30 * kSecond, false},   // written in the same second
        {60 * kSecond, kSecond, false},   // its inode changed just now
        {-kSecond, 30 * kSecond, false},  // a time stamp ahead of the clock
    };
    const auto id = [&](std::size_t i) {
        return os::FileIdentity{1, 100 + i, 5, kNow - cases[i].modifiedAgo,
                                kNow - cases[i].changedAgo};
    };
    // Written some seconds after the reads began: what counts is when they did.
    now += 10 * kSecond;
    {
        ChecksumMemory memory(path, clock);
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const RememberedFile f = Entry(id(i), Sums());
            memory.Remember({&f, 1});
        }
    }
    ChecksumMemory memory(path, clock);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(RecallOne(memory, id(i)) == Sums(), cases[i].remembered) << i;
}

TEST_F(MemoryTest, ADamagedFileIsToldOnceAndStartedAnew) {
    test::WriteWholeFile(tree.Folder("cache/kelvane") + "/checksums.sqlite",
                         std::string(8192, 'x'));
    {
        ChecksumMemory memory(path, clock);
        EXPECT_EQ(RecallOne(memory, Identity()), ChecksumTexts{});
        const std::string problem = memory.TakeProblem();
        EXPECT_NE(problem.find(path), std::string::npos);
        EXPECT_NE(problem.find("壊れて"), std::string::npos);
        EXPECT_EQ(memory.TakeProblem(), "");
        // The new one works at once.
        const RememberedFile f = Entry(Identity(), Sums());
        memory.Remember({&f, 1});
    }
    ChecksumMemory memory(path, clock);
    EXPECT_EQ(RecallOne(memory, Identity()), Sums());
    EXPECT_EQ(memory.TakeProblem(), "");
}

TEST_F(MemoryTest, ARowChangedBehindItsBackIsNoChecksum) {
    {
        ChecksumMemory memory(path, clock);
        const RememberedFile f = Entry(Identity(), Sums());
        memory.Remember({&f, 1});
    }
    // One byte of a stored digest flipped, as a damaged page would.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "UPDATE sums SET md5 = zeroblob(16)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    ChecksumMemory memory(path, clock);
    EXPECT_EQ(RecallOne(memory, Identity()), ChecksumTexts{});
    EXPECT_NE(memory.TakeProblem(), "");
}

TEST_F(MemoryTest, AFolderThatCannotHoldItRemembersNothingAndSaysWhy) {
    test::WriteWholeFile(tree.Path("cache"), "a file where the folder should be");
    ChecksumMemory memory(path, clock);
    const RememberedFile f = Entry(Identity(), Sums());
    memory.Remember({&f, 1});
    EXPECT_EQ(RecallOne(memory, Identity()), ChecksumTexts{});
    EXPECT_NE(memory.TakeProblem().find("使えませんでした"), std::string::npos);
}

TEST_F(MemoryTest, EntriesUnseenForNinetyDaysGo) {
    {
        ChecksumMemory memory(path, clock);
        const RememberedFile old = Entry(Identity(1), Sums()), seen = Entry(Identity(2), Sums());
        memory.Remember({&old, 1});
        memory.Remember({&seen, 1});
    }
    // Seen again after 50 days: its day is written anew.
    now += 50 * kDay;
    {
        ChecksumMemory memory(path, clock);
        EXPECT_EQ(RecallOne(memory, Identity(2)), Sums());
    }
    now += 50 * kDay;
    {
        // Something remembered makes the day's pruning happen at the end.
        ChecksumMemory memory(path, clock);
        const RememberedFile other = Entry(Identity(3), Sums());
        memory.Remember({&other, 1});
    }
    ChecksumMemory memory(path, clock);
    EXPECT_EQ(RecallOne(memory, Identity(1)), ChecksumTexts{});
    EXPECT_EQ(RecallOne(memory, Identity(2)), Sums());
}

TEST_F(MemoryTest, ForgetEmptiesItAndAMissingOneIsEmptyAlready) {
    EXPECT_TRUE(ChecksumMemory::Forget(path));
    {
        ChecksumMemory memory(path, clock);
        const RememberedFile f = Entry(Identity(), Sums());
        memory.Remember({&f, 1});
    }
    ASSERT_TRUE(ChecksumMemory::Forget(path));
    ChecksumMemory memory(path, clock);
    EXPECT_EQ(RecallOne(memory, Identity()), ChecksumTexts{});

    test::WriteWholeFile(tree.Path("damaged.sqlite"), std::string(4096, 'y'));
    EXPECT_TRUE(ChecksumMemory::Forget(tree.Path("damaged.sqlite")));
}

TEST_F(MemoryTest, RunsAtOnceShareIt) {
    // Four processes, each a run that remembers batches of its own files and
    // then one that recalls them, at once; one file is there from before.
    {
        ChecksumMemory memory(path, clock);
        const RememberedFile f = Entry(Identity(1), Sums());
        memory.Remember({&f, 1});
    }
    constexpr int kProcesses = 4, kBatches = 40, kBatch = 50;
    const auto codes = test::RunInChildren(kProcesses, [&](int p) {
        std::vector<os::FileIdentity> ids;
        {
            ChecksumMemory memory(path, clock);
            for (int b = 0; b < kBatches; ++b) {
                std::vector<RememberedFile> files;
                for (int i = 0; i < kBatch; ++i) {
                    ids.push_back(Identity(uint64_t(1000 + p * 100000 + b * kBatch + i)));
                    files.push_back(Entry(ids.back(), Sums()));
                }
                memory.Remember(files);
            }
            if (!memory.TakeProblem().empty()) return 2;
        }
        ChecksumMemory memory(path, clock);
        std::vector<ChecksumTexts> back(ids.size());
        memory.Recall(ids, back);
        for (const auto& t : back)
            if (t != Sums()) return 1;
        return memory.TakeProblem().empty() ? 0 : 2;
    });
    EXPECT_EQ(codes, std::vector<int>(kProcesses, 0));
}

}  // namespace
}  // namespace kelvane
