/*
 * Checks reading dates from typed text, writing them in the general form and formatting them by
 * pattern. Each table pairs an input with its exact result, so a new rule usually becomes a new
 * row. ParseDate and IsDate get the same texts and have to agree on them. What GeneralDateText
 * writes is fed back to ParseDate and must give the same six fields. The day 1899-12-30 marks a
 * bare time in both reading and writing, so changing that convention affects parsing, the general
 * text and the c symbol together.
 */
#include "text/date_text.h"

#include <gtest/gtest.h>

#include "text/calendar.h"

namespace kelvane::text {
namespace {

// Leaves dayOfWeek unset, yet the formatting tests below expect different weekdays for different
// dates. FormatDateTime therefore has to derive the weekday from year, month and day and cannot
// rely on that field.
SystemTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    SystemTime t;
    t.year = y;
    t.month = mo;
    t.day = d;
    t.hour = h;
    t.minute = mi;
    t.second = s;
    return t;
}

TEST(ParseDate, AcceptsWhatAUserTypes) {
    // On the twelve-hour clock 12 counts as 0 before PM adds its 12 hours: 午前 12:30 is 0:30, 12:30
    // PM stays 12:30 and 4:00 PM becomes 16:00. The marker may stand before or after the time.
    struct Case {
        const char* text;
        int y, mo, d, h, mi, s;
    } cases[] = {
        // The prompt's example, and its parts.
        {"1999/2/15 16:0:30", 1999, 2, 15, 16, 0, 30},
        {"1999/02/15 16:00:30", 1999, 2, 15, 16, 0, 30},
        {"1999/2/15", 1999, 2, 15, 0, 0, 0},
        {"1999/2/15 16:05", 1999, 2, 15, 16, 5, 0},
        {"  1999/2/15   16:05  ", 1999, 2, 15, 16, 5, 0},
        // A time alone belongs to 1899-12-30.
        {"16:00", 1899, 12, 30, 16, 0, 0},
        {"0:00:30", 1899, 12, 30, 0, 0, 30},
        // Other separators and forms.
        {"1999-2-15", 1999, 2, 15, 0, 0, 0},
        {"1999-02-15T16:00:30", 1999, 2, 15, 16, 0, 30},
        {"1999.2.15 23:59:59", 1999, 2, 15, 23, 59, 59},
        {"1999年2月15日", 1999, 2, 15, 0, 0, 0},
        {"1999年2月15日16時0分30秒", 1999, 2, 15, 16, 0, 30},
        {"1999年2月15日 16:00", 1999, 2, 15, 16, 0, 0},
        {"16時5分", 1899, 12, 30, 16, 5, 0},
        {"１９９９／２／１５　１６：００", 1999, 2, 15, 16, 0, 0},
        // Two-digit years through the 1930..2029 window.
        {"99/2/15", 1999, 2, 15, 0, 0, 0},
        {"04/2/15", 2004, 2, 15, 0, 0, 0},
        {"29/1/1", 2029, 1, 1, 0, 0, 0},
        {"30/1/1", 1930, 1, 1, 0, 0, 0},
        // Twelve-hour times.
        {"1999/2/15 4:00 PM", 1999, 2, 15, 16, 0, 0},
        {"1999/2/15 4:00pm", 1999, 2, 15, 16, 0, 0},
        {"1999/2/15 午後4:00", 1999, 2, 15, 16, 0, 0},
        {"午前 12:30", 1899, 12, 30, 0, 30, 0},
        {"12:30 PM", 1899, 12, 30, 12, 30, 0},
        {"PM 4:05", 1899, 12, 30, 16, 5, 0},
        {"4:05p", 1899, 12, 30, 16, 5, 0},
        // Leap days.
        {"2004/2/29", 2004, 2, 29, 0, 0, 0},
        {"2000/2/29", 2000, 2, 29, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const auto t = ParseDate(c.text);
        // Stops the test here on a failed parse, because the next check dereferences the result.
        ASSERT_TRUE(t.has_value()) << c.text;
        // The outer parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((std::array{t->year, t->month, t->day, t->hour, t->minute, t->second}),
                  (std::array{c.y, c.mo, c.d, c.h, c.mi, c.s}))
            << c.text;
        EXPECT_TRUE(IsDate(c.text)) << c.text;
    }
}

TEST(ParseDate, FillsTheWeekday) {
    EXPECT_EQ(ParseDate("1999/2/15")->dayOfWeek, 1);       // Monday
    EXPECT_EQ(ParseDate("2004/2/15 1:00")->dayOfWeek, 0);  // Sunday
    EXPECT_EQ(ParseDate("16:00")->dayOfWeek, 6);           // 1899-12-30, a Saturday
}

TEST(ParseDate, RejectsGarbageAndImpossibleDates) {
    // Several rows are near misses of accepted forms. 1900/2/29 fails where 2000/2/29 passes,
    // since a century year is a leap year only when 400 divides it. The T is taken between a
    // dashed date and a time but not after slashes. The year 0099 has four digits, so it does not
    // go through the two-digit window and is refused.
    const char* bad[] = {
        "",
        "   ",
        "abc",
        "1999",
        "16",
        "2/15",
        "1999/2",
        "1999/2/15/3",
        // Days and months that do not exist.
        "1999/2/30",
        "2003/2/29",
        "1900/2/29",
        "1999/13/1",
        "1999/0/1",
        "1999/1/0",
        "1999/1/32",
        "1999/4/31",
        // Times out of range.
        "24:00",
        "12:60",
        "12:00:60",
        "1999/2/15 25:00",
        "13:00 PM",
        "-1:00",
        // Malformed.
        "1999/2-15",
        "1999/2/15x",
        "1999/2/15 16",
        "1999/2/15 16:",
        "1999/2/15 16:00:30:10",
        "1999/2/15T16:00",
        "1999/2/15 16:00 XM",
        "1999/2/15 16:00 foo",
        "12345/1/1",
        "1999/123/1",
        "0099/1/1",
        "-1999/2/15",
        "1999年2月15",
        "1999//15",
        ":30",
        "1999/2/15 16:00:30.5",
        "p4:05",
        "午後4:00 PM",
        "1999/2/15 午後",
    };
    for (const char* text : bad) {
        EXPECT_FALSE(ParseDate(text).has_value()) << text;
        EXPECT_FALSE(IsDate(text)) << text;
    }
}

TEST(GeneralDateText, IsTheJapaneseSystemsGeneralDate) {
    // A time of exactly midnight is dropped after a real date, and the date is dropped on
    // 1899-12-30. When both apply, the time is still written as 0:00:00, so the text is never
    // empty. Month and day are padded to two digits, the hour is not.
    struct Case {
        SystemTime t;
        const char* text;
    } cases[] = {
        {At(1999, 2, 15, 16, 0, 30), "1999/02/15 16:00:30"},
        {At(2004, 1, 5, 9, 5, 7), "2004/01/05 9:05:07"},
        {At(2004, 1, 5, 0, 0, 30), "2004/01/05 0:00:30"},
        {At(2004, 1, 5), "2004/01/05"},
        {At(1899, 12, 30, 16), "16:00:00"},
        {At(1899, 12, 30), "0:00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(GeneralDateText(c.t), c.text);
}

TEST(GeneralDateText, ReadsBackToTheSameMoment) {
    // What the Time prompt stores must pass the date test again.
    for (const char* text :
         {"1999/2/15 16:0:30", "1999/2/15", "16:00", "0:00", "2004年1月5日 9:5"}) {
        // For example 2004年1月5日 9:5 becomes 2004/01/05 9:05:00 and has to parse to the same six
        // fields. The row 0:00 covers the case where both date and time could have been dropped.
        const auto t = ParseDate(text);
        ASSERT_TRUE(t) << text;
        const auto again = ParseDate(GeneralDateText(*t));
        ASSERT_TRUE(again) << text;
        EXPECT_EQ((std::array{again->year, again->month, again->day, again->hour, again->minute,
                              again->second}),
                  (std::array{t->year, t->month, t->day, t->hour, t->minute, t->second}))
            << text;
    }
    EXPECT_EQ(GeneralDateText(*ParseDate("1999/2/15 16:0:30")), "1999/02/15 16:00:30");
}

TEST(FormatDateTime, ReplacesEverySymbol) {
    // Sunday 15 February 2004, 16:05:09: day 46 of the year, in week 8
    // (1 January 2004 was a Thursday).
    const SystemTime t = At(2004, 2, 15, 16, 5, 9);
    // The week number counts weeks that start on Sunday, with 1 January in week 1. Here that day
    // is a Thursday, 4 days after Sunday, so day 46 gives (45 + 4) / 7 + 1 = 8. A run of seven d
    // takes six for the long date and leaves one for the day, 15. A run of four t contains no
    // symbol and is copied as it stands.
    struct Case {
        const char* pattern;
        const char* text;
    } cases[] = {
        {"yyyymmdd", "20040215"},
        {"yyyy-mm-dd_hhnn", "2004-02-15_1605"},
        {"\"list_\"yyyymmdd\".csv\"", "list_20040215.csv"},
        {"d dd ddd dddd", "15 15 日 日曜日"},
        {"ddddd|dddddd", "2004/02/15|2004年2月15日"},
        {"w ww", "1 8"},
        {"m mm mmm mmmm", "2 02 2 2月"},
        {"q y yy yyyy", "1 46 04 2004"},
        {"h hh n nn s ss", "16 16 5 05 9 09"},
        {"ttttt", "16:05:09"},
        {"c", "2004/02/15 16:05:09"},
        // m and mm directly after h or hh are minutes, separators between or not.
        {"hh:mm:ss", "16:05:09"},
        {"hhmm", "1605"},
        {"h\"h\"m", "16h5"},
        {"ss mm", "09 02"},
        {"hh mmm", "16 2"},
        // AM/PM symbols keep their case and switch to the 12-hour clock.
        {"hh:nn AM/PM", "04:05 PM"},
        {"h am/pm", "4 pm"},
        {"h A/P", "4 P"},
        {"h a/p", "4 p"},
        {"AMPM h時", "午後 4時"},
        {"AM/PM hh", "PM 04"},
        // Symbols are letters regardless of case.
        {"YYYYMMDD", "20040215"},
        // Unquoted letters that are symbols are formatted: c is the date, s the second.
        {"list.csv", "li9t.2004/02/15 16:05:099v"},
        // Longer runs split into the longest symbol and the rest.
        {"ddddddd", "2004年2月15日15"},
        {"mmmmm", "2月2"},
        {"tttt", "tttt"},
        // Quotes, escapes and other characters.
        {"\"abc", "abc"},
        {"\\d\\\"", "d\""},
        {"yyyy年m月", "2004年2月"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.pattern, t), c.text) << c.pattern;
}

TEST(FormatDateTime, TwelveHourClockAroundMidnightAndNoon) {
    // Hour 0 is written as 12 only when the pattern holds an AM/PM symbol; the plain h:nn row
    // keeps 0:30. Hour 12 also stays 12, but with PM.
    struct Case {
        SystemTime t;
        const char* pattern;
        const char* text;
    } cases[] = {
        {At(2004, 2, 15, 0, 30), "h:nn AM/PM", "12:30 AM"},
        {At(2004, 2, 15, 0, 30), "hh:nn ampm", "12:30 午前"},
        {At(2004, 2, 15, 12, 0), "h AM/PM", "12 PM"},
        {At(2004, 2, 15, 11, 59), "h a/p", "11 a"},
        {At(2004, 2, 15, 0, 30), "h:nn", "0:30"},
        {At(2004, 2, 15), "c", "2004/02/15"},
        {At(1899, 12, 30, 16), "c", "16:00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.pattern, c.t), c.text) << c.pattern;
}

TEST(FormatDateTime, WeekdaysAndWeeksOfTheYear) {
    // The highest week arises when a leap year starts on Saturday: for 2000-12-31 it is (365 + 6)
    // / 7 + 1 = 54. Week 2 can begin as early as 4 January, as in 2004, because a Sunday opens a
    // new week.
    struct Case {
        SystemTime t;
        const char* text;  // "w ww y dddd"
    } cases[] = {
        {At(2004, 1, 1), "5 1 1 木曜日"},
        {At(2004, 1, 3), "7 1 3 土曜日"},
        {At(2004, 1, 4), "1 2 4 日曜日"},
        {At(2000, 12, 31), "1 54 366 日曜日"},  // a leap year starting on Saturday
        {At(2003, 12, 31), "4 53 365 水曜日"},
        {At(1899, 12, 30), "7 52 364 土曜日"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDateTime("w ww y dddd", c.t), c.text);
}

}  // namespace
}  // namespace kelvane::text
