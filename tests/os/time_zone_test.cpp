/*
 * Converts between file times, counted in 100 ns units from 1601-01-01 UTC, and local calendar
 * fields, and checks both directions against known dates. ScopedTimeZone selects the zone for the
 * rest of its block, so it has to come before the conversions that depend on it. One test compares
 * thousands of moments with localtime_r, and LocalNow is checked by turning its result back into a
 * stamp and placing it between two clock readings. The last test covers month lengths, including
 * months that do not exist.
 */
#include "os/time_zone.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <tuple>

#include "support/time_zone_support.h"
#include "text/calendar.h"

namespace kelvane::os {
namespace {

using testing::ScopedTimeZone;
using testing::UtcFileTime;

// Seconds from 1970-01-01 to midnight UTC of the given date, negative for earlier dates:
// 1970-01-02 gives 86400, and the 1940 span below starts at -946771200.
int64_t DaysFromCivilSeconds(int y, unsigned m, unsigned d) {
    return testing::DaysFromCivil(y, m, d) * 86400;
}

// Expected local time in plain ints, in the order the cases write it. dayOfWeek counts from Sunday
// as 0, so 1601-01-01, a Monday, has 1.
struct Fields {
    int year, month, day, hour, minute, second, milliseconds, dayOfWeek;
};

TEST(FileTimeToLocalSystemTime, UsesTheOffsetInForceAtThatMoment) {
    // A stamp is finer than the result: 1'234'567 units of 100 ns are 123.4567 ms and give 123.
    struct Case {
        const char* zone;
        uint64_t stamp;
        Fields local;
    } cases[] = {
        {"UTC", 0, {1601, 1, 1, 0, 0, 0, 0, 1}},
        {"Asia/Tokyo", UtcFileTime(1970, 1, 1), {1970, 1, 1, 9, 0, 0, 0, 4}},
        {"Asia/Tokyo", UtcFileTime(2004, 1, 5, 0, 5, 7, 1'234'567), {2004, 1, 5, 9, 5, 7, 123, 1}},
        // Berlin: +1 in winter, +2 in summer, whenever the question is asked.
        {"Europe/Berlin", UtcFileTime(2004, 1, 15, 12), {2004, 1, 15, 13, 0, 0, 0, 4}},
        {"Europe/Berlin", UtcFileTime(2004, 7, 1, 12), {2004, 7, 1, 14, 0, 0, 0, 4}},
        // The spring change at 01:00 UTC: the local clock jumps from 02:00 to 03:00.
        {"Europe/Berlin", UtcFileTime(2004, 3, 28, 0, 59, 59), {2004, 3, 28, 1, 59, 59, 0, 0}},
        {"Europe/Berlin", UtcFileTime(2004, 3, 28, 1), {2004, 3, 28, 3, 0, 0, 0, 0}},
        // New York is west of UTC: the local day is the previous one.
        {"America/New_York", UtcFileTime(2004, 1, 1, 3), {2003, 12, 31, 22, 0, 0, 0, 3}},
    };
    for (const auto& c : cases) {
        ScopedTimeZone zone(c.zone);
        text::SystemTime t;
        ASSERT_TRUE(FileTimeToLocalSystemTime(c.stamp, t)) << c.zone << " " << c.stamp;
        const Fields got{t.year,   t.month,  t.day,          t.hour,
                         t.minute, t.second, t.milliseconds, t.dayOfWeek};
        EXPECT_EQ(std::tie(got.year, got.month, got.day, got.hour, got.minute, got.second,
                           got.milliseconds, got.dayOfWeek),
                  std::tie(c.local.year, c.local.month, c.local.day, c.local.hour, c.local.minute,
                           c.local.second, c.local.milliseconds, c.local.dayOfWeek))
            << c.zone << " " << c.stamp;
    }
}

TEST(FileTimeToLocalSystemTime, AgreesWithTheZoneRulesAcrossClockChanges) {
    // Half-hour shifts (Lord Howe), a skipped day (Apia, end of 2011), odd
    // offsets (Kathmandu), dates before 1970 and after the last listed change.
    const char* zones[] = {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe",
                           "Pacific/Apia",  "Asia/Kathmandu",   "Asia/Tokyo"};
    const int64_t spans[][2] = {
        {DaysFromCivilSeconds(2011, 1, 1), DaysFromCivilSeconds(2013, 1, 1)},
        {DaysFromCivilSeconds(1940, 1, 1), DaysFromCivilSeconds(1941, 1, 1)},
        {DaysFromCivilSeconds(2099, 1, 1), DaysFromCivilSeconds(2100, 1, 1)},
    };
    for (const char* name : zones) {
        ScopedTimeZone zone(name);
        for (const auto& span : spans) {
            // A step of 45 minutes and 7 seconds does not divide a day, so the samples drift
            // through the hour and the minute instead of repeating the same clock times.
            for (int64_t u = span[0]; u < span[1]; u += 2707) {
                const time_t tt = time_t(u);
                std::tm tm{};
                ASSERT_TRUE(localtime_r(&tt, &tm));
                text::SystemTime t;
                // 11644473600 is the number of seconds from 1601 to 1970. Adding it before the
                // cast keeps the value positive for 1940 too: -946771200 becomes 10697702400.
                ASSERT_TRUE(FileTimeToLocalSystemTime(uint64_t(u + 11644473600) * 10'000'000, t));
                // Milliseconds are left out: tm has no such field and u is in whole seconds.
                ASSERT_EQ(std::make_tuple(t.year, t.month, t.day, t.hour, t.minute, t.second,
                                          t.dayOfWeek),
                          std::make_tuple(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                                          tm.tm_min, tm.tm_sec, tm.tm_wday))
                    << name << " " << u;
            }
        }
    }
}

TEST(FileTimeToLocalSystemTime, FollowsAChangeOfZone) {
    // Noon UTC is 21:00 in Tokyo and 14:00 in Berlin in summer, so an offset kept from the first
    // zone would show as 21 again.
    const uint64_t stamp = UtcFileTime(2004, 7, 1, 12);
    text::SystemTime t;
    {
        ScopedTimeZone zone("Asia/Tokyo");
        ASSERT_TRUE(FileTimeToLocalSystemTime(stamp, t));
        EXPECT_EQ(t.hour, 21);
    }
    {
        ScopedTimeZone zone("Europe/Berlin");
        ASSERT_TRUE(FileTimeToLocalSystemTime(stamp, t));
        EXPECT_EQ(t.hour, 14);
    }
}

TEST(FileTimeToLocalSystemTime, RejectsStampsWithTheTopBitSet) {
    ScopedTimeZone zone("UTC");
    text::SystemTime t;
    EXPECT_FALSE(FileTimeToLocalSystemTime(uint64_t(1) << 63, t));
    EXPECT_FALSE(FileTimeToLocalSystemTime(UINT64_MAX, t));
    // The largest stamp without the top bit still converts; at 10'000'000 units a second it lies a
    // little over 29,227 years after the start of 1601.
    ASSERT_TRUE(FileTimeToLocalSystemTime(INT64_MAX, t));
    EXPECT_EQ(t.year, 30828);
}

TEST(LocalSystemTimeToFileTime, ConvertsWithTheOffsetOfThatDate) {
    // The last field of local, the day of the week, is 0 even where the date is no Sunday
    // (2004-01-05 is a Monday): the result must come from the date and time alone.
    struct Case {
        const char* zone;
        text::SystemTime local;
        uint64_t stamp;
    } cases[] = {
        {"Asia/Tokyo", {2004, 1, 5, 9, 5, 7, 250, 0}, UtcFileTime(2004, 1, 5, 0, 5, 7, 2'500'000)},
        {"Europe/Berlin", {2004, 1, 15, 13, 0, 0, 0, 0}, UtcFileTime(2004, 1, 15, 12)},
        {"Europe/Berlin", {2004, 7, 1, 14, 0, 0, 0, 0}, UtcFileTime(2004, 7, 1, 12)},
        {"UTC", {2004, 2, 29, 23, 59, 59, 0, 0}, UtcFileTime(2004, 2, 29, 23, 59, 59)},
        {"UTC", {1601, 1, 1, 0, 0, 0, 0, 0}, 0},
        // A time alone means 1899-12-30; it must still convert.
        {"UTC", {1899, 12, 30, 16, 0, 0, 0, 0}, UtcFileTime(1899, 12, 30, 16)},
    };
    for (const auto& c : cases) {
        ScopedTimeZone zone(c.zone);
        // Starts at 1 so that the 1601 case, whose answer is 0, proves the stamp was written.
        uint64_t stamp = 1;
        ASSERT_TRUE(LocalSystemTimeToFileTime(c.local, stamp)) << c.zone;
        EXPECT_EQ(stamp, c.stamp) << c.zone << " " << c.local.year << "-" << c.local.month;
    }
}

TEST(LocalSystemTimeToFileTime, RejectsFieldsOutOfRange) {
    ScopedTimeZone zone("Asia/Tokyo");
    // 1900 is divisible by 100 but not by 400, so it has no February 29. The last row is valid as
    // a date, but Tokyo is 9 hours ahead, and a stamp of minus 9 hours does not fit an unsigned
    // count.
    const text::SystemTime bad[] = {
        {2003, 2, 29, 0, 0, 0, 0, 0},
        {1900, 2, 29, 0, 0, 0, 0, 0},
        {2004, 2, 30, 0, 0, 0, 0, 0},
        {2004, 13, 1, 0, 0, 0, 0, 0},
        {2004, 0, 1, 0, 0, 0, 0, 0},
        {2004, 4, 31, 0, 0, 0, 0, 0},
        {2004, 1, 1, 24, 0, 0, 0, 0},
        {2004, 1, 1, 0, 60, 0, 0, 0},
        {2004, 1, 1, 0, 0, 60, 0, 0},
        {2004, 1, 1, 0, 0, 0, 1000, 0},
        {2004, 1, 1, -1, 0, 0, 0, 0},
        // 1601-01-01 00:00 in Tokyo lies before the first stamp (1601-01-01 UTC).
        {1601, 1, 1, 0, 0, 0, 0, 0},
    };
    for (const auto& t : bad) {
        uint64_t stamp = 0;
        EXPECT_FALSE(LocalSystemTimeToFileTime(t, stamp))
            << t.year << "-" << t.month << "-" << t.day << " " << t.hour << ":" << t.minute << ":"
            << t.second << "." << t.milliseconds;
    }
}

TEST(LocalNow, IsTheCurrentMomentInLocalTime) {
    ScopedTimeZone zone("Asia/Tokyo");  // no clock changes, so the moment is unambiguous
    // time() reads a coarser clock that can lag the real-time clock by a tick.
    timespec t0{}, t1{};
    clock_gettime(CLOCK_REALTIME, &t0);
    const text::SystemTime now = LocalNow();
    clock_gettime(CLOCK_REALTIME, &t1);
    const time_t before = t0.tv_sec, after = t1.tv_sec;
    uint64_t stamp = 0;
    ASSERT_TRUE(LocalSystemTimeToFileTime(now, stamp));
    // The division drops the milliseconds, leaving whole seconds to hold against tv_sec. Both
    // bounds are inclusive because all three readings can fall in the same second.
    const int64_t seconds = int64_t(stamp / 10'000'000) - 11644473600;
    EXPECT_GE(seconds, int64_t(before));
    EXPECT_LE(seconds, int64_t(after));
    EXPECT_GE(now.milliseconds, 0);
    EXPECT_LE(now.milliseconds, 999);
}

TEST(DaysInMonth, FollowsTheGregorianLeapRules) {
    EXPECT_EQ(text::DaysInMonth(2004, 2), 29);
    EXPECT_EQ(text::DaysInMonth(2000, 2), 29);
    EXPECT_EQ(text::DaysInMonth(1900, 2), 28);
    EXPECT_EQ(text::DaysInMonth(2003, 2), 28);
    EXPECT_EQ(text::DaysInMonth(2003, 4), 30);
    EXPECT_EQ(text::DaysInMonth(2003, 12), 31);
    // A month outside 1 to 12 gives 0 days, so no day number fits in it.
    EXPECT_EQ(text::DaysInMonth(2003, 13), 0);
    EXPECT_EQ(text::DaysInMonth(2003, 0), 0);
}

}  // namespace
}  // namespace kelvane::os
