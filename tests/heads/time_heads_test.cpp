/*
 * Checks how 64-bit stamps, counted in 100-nanosecond units from 1601 UTC, become local date text,
 * how attribute bits become letters, and how TimeHeadValue chooses between them for one entry. The
 * text depends on the local time zone, so each test that converts a stamp first sets a zone with
 * ScopedTimeZone and holds it until the test ends. That keeps the expected texts independent of
 * the machine's own setting.
 */
#include "heads/time_heads.h"

#include <gtest/gtest.h>

#include "heads/row_caches.h"
#include "support/time_zone_support.h"

namespace kelvane {
namespace {

using testing::ScopedTimeZone;
using testing::UtcFileTime;

// Tokyo is UTC+9 all year.
constexpr uint64_t TokyoFileTime(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0,
                                 uint64_t units = 0) {
    // Nine hours are 324,000,000,000 units, so 9:05:07 in Tokyo is stored as 0:05:07 UTC. The
    // subtraction is unsigned and would wrap for a UtcFileTime result under nine hours.
    return UtcFileTime(y, mo, d, h, mi, s, units) - uint64_t(9) * 3600 * 10'000'000;
}

// The clock part is left out only at midnight to the second: 0:00:30 keeps it. Hours are not
// padded, minutes and seconds are. Zero stands for an unknown time, not for the start of 1601, and
// the first value above INT64_MAX already gives the empty text.
TEST(GetFileTimeText, WritesLocalTimeWithoutLeadingZeros) {
    ScopedTimeZone zone("Asia/Tokyo");
    struct Case {
        uint64_t stamp;
        const char* text;
    } cases[] = {
        {0, "（不明）"},
        {TokyoFileTime(2004, 1, 5, 9, 5, 7), "2004/1/5 9:05:07"},
        {TokyoFileTime(2004, 12, 31, 23), "2004/12/31 23:00:00"},
        {TokyoFileTime(2004, 1, 5), "2004/1/5"},
        {TokyoFileTime(2004, 1, 5, 0, 0, 30), "2004/1/5 0:00:30"},
        {TokyoFileTime(2004, 1, 5, 0, 1), "2004/1/5 0:01:00"},
        // Fractions of a second are dropped, midnight included.
        {TokyoFileTime(2004, 1, 5, 0, 0, 0, 9'999'999), "2004/1/5"},
        {TokyoFileTime(2010, 10, 10, 10, 10, 10, 5'000'000), "2010/10/10 10:10:10"},
        // The first stamps after 1601-01-01 00:00 UTC, and the last one.
        {1, "1601/1/1 9:18:59"},  // Tokyo's local mean time then: +9:18:59
        {INT64_MAX, "30828/9/14 11:48:05"},
        // A stamp that cannot be converted gives the empty text.
        {uint64_t(1) << 63, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(GetFileTimeText(c.stamp), c.text) << c.stamp;
}

TEST(GetFileTimeText, UsesTheOffsetInForceAtThatMoment) {
    ScopedTimeZone zone("Europe/Berlin");
    // A summer stamp keeps its summer clock time whenever the list is made.
    EXPECT_EQ(GetFileTimeText(UtcFileTime(2004, 7, 1, 10)), "2004/7/1 12:00:00");
    // Winter adds one hour where the July stamp gets two.
    EXPECT_EQ(GetFileTimeText(UtcFileTime(2004, 1, 15, 10)), "2004/1/15 11:00:00");
    // Both stamps land on local midnight, on either side of the change to winter time: 22:00 UTC
    // plus two hours, then 23:00 UTC plus one. With one fixed offset, one of them would show a
    // clock time.
    EXPECT_EQ(GetFileTimeText(UtcFileTime(2004, 10, 30, 22)), "2004/10/31");
    EXPECT_EQ(GetFileTimeText(UtcFileTime(2004, 10, 31, 23)), "2004/11/1");
}

// Letters follow a fixed order, not bit order: 0x10 writes D, yet D comes before the R of 0x1 in
// the full mask. That mask also shows that each letter appears once and other bits add nothing.
TEST(GetAttributesText, LettersInTheirOrder) {
    struct Case {
        uint32_t attributes;
        const char* text;
    } cases[] = {
        {0x1 | 0x2, "RH"},
        {0x10 | 0x20, "DA"},
        {0, ""},
        {0x80 | 0x100 | 0x200 | 0x400 | 0x1000 | 0x2000, ""},  // bits without a letter
        {0x4 | 0x100, "S"},
        {0x800 | 0x4000, "EC"},
        {0xFFFFFFFF, "DRHSAEC"},
    };
    for (const auto& c : cases) EXPECT_EQ(GetAttributesText(c.attributes), c.text) << c.attributes;
}

TEST(TimeHeadValue, PicksTheStampOrTheAttributesOfTheEntry) {
    ScopedTimeZone zone("Asia/Tokyo");
    os::DirEntry entry;
    entry.name = "a.txt";
    // 0x20 and 0x1 together, read back below as "RA".
    entry.attributes = 0x21;
    entry.creationTime = TokyoFileTime(2004, 1, 5, 9, 5, 7);
    entry.lastWriteTime = TokyoFileTime(2004, 12, 31, 23);
    entry.lastAccessTime = TokyoFileTime(2005, 2, 1);
    RunValues run;
    ChecksumTexts checksums;
    std::vector<std::string> officeHeads;
    OfficeRowState office;
    RowCaches caches;
    // The context refers to the entry and does not copy it, so the creation time cleared below is
    // seen through this same ctx.
    const EntryContext ctx{entry, "/d/", "/d/a.txt", run, checksums, officeHeads, office, caches};
    EXPECT_EQ(TimeHeadValue(TimeHead::Created, ctx), "2004/1/5 9:05:07");
    EXPECT_EQ(TimeHeadValue(TimeHead::Modified, ctx), "2004/12/31 23:00:00");
    EXPECT_EQ(TimeHeadValue(TimeHead::Accessed, ctx), "2005/2/1");
    EXPECT_EQ(TimeHeadValue(TimeHead::Attributes, ctx), "RA");
    entry.creationTime = 0;  // a file system without birth times
    EXPECT_EQ(TimeHeadValue(TimeHead::Created, ctx), "（不明）");
}

}  // namespace
}  // namespace kelvane
