/*
 * Checks that an EntryList gives back the entries put into it, whole through Get and At or one
 * field at a time, and that growing, rearranging and clearing keep names, metadata and file
 * identities together. Sample derives an entry from a name and a seed, so a test can rebuild the
 * expected entry from the seed. ExpectKept compares the two and expects device and inode to read
 * as zero, though Sample sets both.
 */
#include "os/entry_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace kelvane::os {
namespace {

// Several values lie near the ends of their types, so a narrower or signed copy would show. Odd
// seeds add the hidden attribute and a short name, and multiples of three are marked as links:
// seed 3 has all of these, seed 2 none.
DirEntry Sample(const std::string& name, uint32_t seed) {
    DirEntry e;
    e.name = name;
    e.attributes = kAttrArchive | kAttrReparsePoint | (seed & 1 ? uint32_t(kAttrHidden) : 0u);
    e.creationTime = 1000 + seed;
    e.lastAccessTime = UINT64_MAX - seed;
    e.lastWriteTime = uint64_t(1) << 62 | seed;
    e.sizeHigh = 7 + seed;  // past 4 GiB
    e.sizeLow = 0xFFFFFFF0u - seed;
    e.device = 9;
    e.inode = 10;
    // The mode is that of a link for the seeds used here, while isSymlink varies, so neither can
    // stand in for the other.
    e.mode = 0120777 + seed;
    e.uid = 4000000000u + seed;
    e.gid = 65534 + seed;
    e.allocatedBytes = (uint64_t(1) << 40) + seed;
    e.isSymlink = seed % 3 == 0;
    if (seed % 2) e.shortName = "LONGNA~" + std::to_string(seed) + ".TXT";
    return e;
}

// Every field a listing keeps comes back as it went in.
void ExpectKept(const DirEntry& got, const DirEntry& want) {
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.shortName, want.shortName);
    EXPECT_EQ(got.attributes, want.attributes);
    EXPECT_EQ(got.creationTime, want.creationTime);
    EXPECT_EQ(got.lastAccessTime, want.lastAccessTime);
    EXPECT_EQ(got.lastWriteTime, want.lastWriteTime);
    EXPECT_EQ(got.Size(), want.Size());
    EXPECT_EQ(got.mode, want.mode);
    EXPECT_EQ(got.uid, want.uid);
    EXPECT_EQ(got.gid, want.gid);
    EXPECT_EQ(got.allocatedBytes, want.allocatedBytes);
    EXPECT_EQ(got.isSymlink, want.isSymlink);
    EXPECT_EQ(got.device, 0u);  // not kept
    EXPECT_EQ(got.inode, 0u);
}

TEST(EntryList, KeepsEveryFieldTheHeadsReadAndReusesTheNameBuffer) {
    EntryList list;
    std::vector<DirEntry> added;
    // Covers an empty name, one of 255 bytes, multi-byte text and a byte that is not valid UTF-8.
    const std::string names[] = {"", "a", std::string(255, 'n'), "日本語.txt", "x\xFFy"};
    for (uint32_t i = 0; i < 5; ++i) added.push_back(Sample(names[i], i));
    for (const auto& e : added) list.Add(e);
    ASSERT_EQ(list.Count(), 5u);
    // Seed 99 gives out a short name, a link flag and nonzero device and inode, so a field that
    // Get does not overwrite shows up, as with entry 0, which has no short name.
    DirEntry out = Sample("stale name that is long enough to be on the heap", 99);
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list.Name(i), added[i].name);
        EXPECT_EQ(list.Attributes(i), added[i].attributes);
        EXPECT_EQ(list.Size(i), added[i].Size());
        list.Get(i, out);
        ExpectKept(out, added[i]);
    }

    EntryList more;
    more.Add(Sample("tail", 5));
    list.Append(more);
    ASSERT_EQ(list.Count(), 6u);
    ExpectKept(list.At(5), Sample("tail", 5));
    ExpectKept(list.At(2), added[2]);
    list.Clear();
    EXPECT_TRUE(list.Empty());
}

TEST(EntryList, ArrangesARunInPlaceAndDropsItsTail) {
    struct Case {
        std::vector<uint32_t> order;
        std::size_t keep;
    } cases[] = {
        {{0, 1, 2, 3}, 4}, {{3, 2, 1, 0}, 4}, {{1, 2, 3, 0}, 4},  // one cycle through all
        {{1, 0, 3, 2}, 4},                                        // two cycles
        {{2, 0, 3, 1}, 2},                                        // the last two go
        {{}, 0},
    };
    for (auto& c : cases) {
        EntryList list;
        list.Add(Sample("head", 100));
        const std::size_t n = c.order.size();
        for (uint32_t i = 0; i < n; ++i) list.Add(Sample("e" + std::to_string(i), i));
        std::vector<std::string> want{"head"};
        for (std::size_t k = 0; k < c.keep; ++k) want.push_back("e" + std::to_string(c.order[k]));
        std::vector<uint32_t> order = c.order;
        // order counts from the start of the run, so place 1 + k receives the entry that was at 1
        // + order[k]. With {2, 0, 3, 1} and two kept, head, e0, e1, e2, e3 becomes head, e2, e0.
        list.Arrange(1, order, c.keep);
        ASSERT_EQ(list.Count(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(list.Name(i), want[i]);
            // The record moved with its name.
            EXPECT_EQ(list.At(i).creationTime, i == 0 ? 1100u : 1000u + c.order[i - 1]);
        }
    }
}

// A run that remembers checksums keeps each file's identity with its entry,
// wherever the entry goes; any other list keeps none.
TEST(EntryList, KeepsIdentitiesOnlyWhenAskedAndMovesThemWithTheirEntries) {
    const auto identified = [](const std::string& name, uint32_t seed) {
        DirEntry e = Sample(name, seed);
        e.identity = FileIdentity{seed, 100u + seed, seed, -int64_t(seed), int64_t(seed) << 40};
        return e;
    };
    EntryList plain;
    plain.Add(Sample("p", 0));
    EXPECT_FALSE(plain.At(0).identity);

    EntryList queried;  // as a listing's query fills it: names first
    queried.KeepIdentities();
    for (uint32_t i = 0; i < 4; ++i) queried.AddName("q" + std::to_string(i));
    for (uint32_t i = 0; i < 4; ++i)
        // A directory or a link has none.
        queried.SetMetadata(i, i == 2 ? Sample("q2", 2) : identified("q" + std::to_string(i), i));

    EntryList list = std::move(plain);
    // list never asks for identities itself, yet must take them over from queried. It becomes p,
    // q3, q2, q0, then q0 to q3, then added, which is the order of want; p stays without one.
    list.AppendSelected(queried, {3, 2, 0});
    list.Append(queried);
    list.Add(identified("added", 7));
    const std::vector<std::optional<uint32_t>> want{
        std::nullopt, 3, std::nullopt, 0, 0, 1, std::nullopt, 3, 7};
    ASSERT_EQ(list.Count(), want.size());
    std::vector<uint32_t> order(want.size() - 1);
    std::iota(order.rbegin(), order.rend(), 0u);  // reversed behind the first
    list.Arrange(1, order, order.size() - 1);     // and the last dropped
    for (std::size_t i = 0; i < list.Count(); ++i) {
        SCOPED_TRACE(i);
        // The reversed order puts old entry 9 - i at place i: place 1 holds added (old 8) and
        // place 7 holds q2 (old 2). Old entry 1, the first q3, came last and is dropped.
        const auto& w = want[i == 0 ? 0 : want.size() - i];
        const DirEntry got = list.At(i);
        ASSERT_EQ(got.identity.has_value(), w.has_value());
        if (w) {
            EXPECT_EQ(*got.identity, identified("", *w).identity);
        }
        EXPECT_EQ(got.device, 0u);  // the entry's own fields stay as they were
    }
    list.Clear();
    list.Add(Sample("after", 1));
    EXPECT_FALSE(list.At(0).identity);
}

TEST(EntryList, RefusesANameTooLongToHold) {
    EntryList list;
    EXPECT_THROW(list.Add(Sample(std::string(70000, 'x'), 0)), std::length_error);
    // The refused Add must not leave a partial entry behind.
    EXPECT_TRUE(list.Empty());
}

}  // namespace
}  // namespace kelvane::os
