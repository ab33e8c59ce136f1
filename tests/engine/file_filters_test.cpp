/*
 * Checks the filters that decide which files enter a list, and the prompts that fill in their
 * settings. SplitWildCard cuts a pattern text at its first bar, and the exclusion pieces then go
 * to IsExcluded. PrepareFileTimeFilter turns the options into a reference stamp that
 * PassesFileTime compares with an entry, so a changed option takes effect through a newly prepared
 * filter. The time tests depend on the zone of the process, which must be set before a filter is
 * prepared.
 */
#include "engine/file_filters.h"

#include <gtest/gtest.h>

#include "os/time_zone.h"
#include "support/recording_user_interface.h"

namespace kelvane {
namespace {

using Pieces = std::vector<std::string>;

// The exclusion side comes back in lower case, "*Backup*" as "*backup*", ready for IsExcluded. An
// empty piece between two semicolons is kept, while an empty side gives no pieces at all.
TEST(SplitWildCard, SplitsIncludeAndExclusionSides) {
    struct Case {
        const char* wildCard;
        Pieces include, exclusion;
    } cases[] = {
        {"*.*", {"*.*"}, {}},
        {"*.txt;*.csv", {"*.txt", "*.csv"}, {}},
        {"*.txt|*Backup*;~*", {"*.txt"}, {"*backup*", "~*"}},
        {"*.txt|a|B", {"*.txt"}, {"a|b"}},  // a second bar is an ordinary character
        {"", {}, {}},
        {"|*.tmp", {}, {"*.tmp"}},
        {"*.log|", {"*.log"}, {}},
        {"a;;b|", {"a", "", "b"}, {}},
    };
    for (const auto& c : cases) {
        auto p = SplitWildCard(c.wildCard);
        EXPECT_EQ(p.include, c.include) << c.wildCard;
        EXPECT_EQ(p.exclusion, c.exclusion) << c.wildCard;
    }
}

// "?" takes a whole character, not a byte: "日" is three bytes in UTF-8. An empty list "[]" takes
// up no text, so "a[]b" matches "ab", and a "]" without an opening bracket stands for itself.
TEST(LikeMatch, FollowsTheLikeOperator) {
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    } cases[] = {
        {"file#.txt", "file1.txt", true},
        {"file#.txt", "filex.txt", false},
        {"*backup*", "old_backup.txt", true},
        {"*backup*", "backu.txt", false},
        {"[a-c]*", "b.txt", true},
        {"[a-c]*", "d.txt", false},
        {"[!a-c]*", "d.txt", true},
        {"[!a-c]*", "a.txt", false},
        {"[xyz].log", "y.log", true},
        {"[*]", "*", true},
        {"[*]", "a", false},
        {"?.txt", "日.txt", true},
        {"a*", "a", true},
        {"*", "", true},
        {"?", "", false},
        {"a[]b", "ab", true},
        {"[a-", "a", false},  // an unclosed list matches nothing
        {"x]", "x]", true},
        {"abc", "ABC", false},  // case counts here
        {"##", "1a", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LikeMatch(c.pattern, c.text), c.match) << c.pattern << " vs " << c.text;
}

// LikeMatch heeds case, so the name must be lowered as well as the pieces: "B7.txt" becomes
// "b7.txt" and then fits "[a-c]#.txt".
TEST(IsExcluded, IgnoresCaseThroughLowerCase) {
    auto p = SplitWildCard("*|*BACKUP*;[a-c]#.TXT;");
    EXPECT_TRUE(IsExcluded(p.exclusion, "My_Backup.doc"));
    EXPECT_TRUE(IsExcluded(p.exclusion, "B7.txt"));
    EXPECT_FALSE(IsExcluded(p.exclusion, "d7.txt"));
    EXPECT_FALSE(IsExcluded(p.exclusion, ""));  // the empty piece matches no name
}

// With false, an entry that shares a bit with the mask is dropped; with true, it must share one.
// The mask 16 is 0x10, so 0x22 & 16 is 0 and passes with false, while 0x22 & 2 is 2 and fails.
TEST(PassesAttributes, MasksWithBothMeanings) {
    EXPECT_TRUE(PassesAttributes(0x20, 16, false));
    EXPECT_FALSE(PassesAttributes(0x10, 16, false));
    EXPECT_TRUE(PassesAttributes(0x10, 16, true));
    EXPECT_FALSE(PassesAttributes(0x20, 16, true));
    EXPECT_FALSE(PassesAttributes(0x30, 0, true));  // mask 0 with true lists nothing
    EXPECT_TRUE(PassesAttributes(0x22, 16, false));
    EXPECT_FALSE(PassesAttributes(0x22, 2, false));
    EXPECT_FALSE(PassesAttributes(0x80000000u, -1, false));  // any bit takes part
}

TEST(FileTimeFilter, ComparesTheSelectedStampToTheSecond) {
    os::InitTimeZone();
    ListOptions o;
    o.Enable = true;
    o.Time = "2004/2/15 16:00:30";  // 07:00:30 UTC in Asia/Tokyo
    // Seconds since 1970 are moved to a 1601 start and counted in units of 100 ns, the scale of
    // the entry stamps; 5000000 units below are thus half a second.
    const uint64_t ref = (1076828430ULL + 11644473600ULL) * 10000000ULL;
    auto f = PrepareFileTimeFilter(o);
    ASSERT_TRUE(f.active);
    EXPECT_EQ(f.reference, ref);
    os::DirEntry e;
    e.lastWriteTime = ref;
    EXPECT_TRUE(PassesFileTime(f, e));  // equal passes
    e.lastWriteTime = ref + 5000000;    // half a second later
    EXPECT_TRUE(PassesFileTime(f, e));
    // A single unit under the reference already belongs to the second before, 16:00:29, and fails.
    e.lastWriteTime = ref - 1;
    EXPECT_FALSE(PassesFileTime(f, e));

    o.Way = kWayBefore;
    f = PrepareFileTimeFilter(o);
    EXPECT_TRUE(PassesFileTime(f, e));
    e.lastWriteTime = ref + 1;
    EXPECT_FALSE(PassesFileTime(f, e));

    o.Kind = kKindCreation;  // compares the creation time now
    f = PrepareFileTimeFilter(o);
    // The last write time is still ref + 1, which failed just above, so a pass here must come from
    // the creation time.
    e.creationTime = ref - 1;
    EXPECT_TRUE(PassesFileTime(f, e));

    o.Way = "other";  // no direction: every entry passes
    EXPECT_TRUE(PassesFileTime(PrepareFileTimeFilter(o), e));
    o.Way = kWayAfter;
    o.Kind = "other";  // stamp 0 for every entry
    // Stamp 0 lies before the reference, so the "after" direction rejects it.
    EXPECT_FALSE(PassesFileTime(PrepareFileTimeFilter(o), e));

    o.Enable = false;
    EXPECT_FALSE(PrepareFileTimeFilter(o).active);
    o.Enable = true;
    // Either condition alone turns the filter off: the switch above had a valid time, and here the
    // switch is on without a time.
    o.Time = kTimeNone;
    EXPECT_FALSE(PrepareFileTimeFilter(o).active);
}

TEST(FileTimeFilter, UsesTheOffsetInForceAtTheReferenceDate) {
    // New York: 2004-07-01 12:00 is daylight time (UTC-4), whatever "now" is.
    ASSERT_EQ(setenv("TZ", "America/New_York", 1), 0);
    tzset();
    ListOptions o;
    o.Enable = true;
    o.Time = "2004/7/1 12:00:00";
    auto f = PrepareFileTimeFilter(o);
    // The zone changes before the check to show that the reference was fixed when the filter was
    // prepared. Noon at UTC-4 is 16:00 UTC; the winter offset would give a value one hour later.
    ASSERT_EQ(setenv("TZ", "Asia/Tokyo", 1), 0);
    tzset();
    EXPECT_EQ(f.reference, (1088697600ULL + 11644473600ULL) * 10000000ULL);
}

TEST(Prompts, NormaliseTheWildCardAndCheckTheTime) {
    EXPECT_EQ(NormaliseWildCard(""), "*.*");
    EXPECT_EQ(NormaliseWildCard("|*.tmp"), "*.*|*.tmp");
    EXPECT_EQ(NormaliseWildCard("*.log|"), "*.log");
    // An empty text becomes "*.*" only when it was empty to begin with, not when dropping the bar
    // leaves it so.
    EXPECT_EQ(NormaliseWildCard("|"), "");  // the final bar goes first

    ListOptions o;
    test::RecordingUserInterface ui;
    ui.inputs = {"|*.bak"};
    SetWildCardPrompt(o, ui);
    EXPECT_EQ(o.WildCard, "*.*|*.bak");
    EXPECT_EQ(ui.inputTitles.back(), "検索ﾌｧｲﾙ名の設定");
    EXPECT_EQ(ui.inputDefaults.back(), "*.*");
    // The one prepared input is used up. Cancel does not keep the former "*.*|*.bak" but falls
    // back to "*.*", unlike the time prompt below, which keeps its value on bad input.
    SetWildCardPrompt(o, ui);  // Cancel
    EXPECT_EQ(o.WildCard, "*.*");

    // An accepted time is stored with its fields padded to two digits, "16:0:30" as "16:00:30".
    // The second input is refused with one error message and leaves that stored time alone.
    ui.inputs = {"1999/2/15 16:0:30", "not a date"};
    EXPECT_TRUE(SetTimePrompt(o, ui));
    EXPECT_EQ(o.Time, "1999/02/15 16:00:30");
    EXPECT_EQ(ui.inputTitles.back(), "日時の記入");
    EXPECT_FALSE(SetTimePrompt(o, ui));
    EXPECT_EQ(o.Time, "1999/02/15 16:00:30");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "日時として認識できません。");
    EXPECT_EQ(ui.messages[0].icon, MessageIcon::Error);
}

}  // namespace
}  // namespace kelvane
