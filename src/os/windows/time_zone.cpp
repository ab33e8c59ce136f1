/*
 * Converts between UTC file times and local calendar times, either with the system's time zone or
 * with a fixed offset taken from TZ. InitTimeZone reads TZ and sets the two shared atomics; until
 * it runs, the system's zone applies. Both conversions then choose their branch by g_fixed, and
 * LocalNow goes through the same path.
 */
#include "os/time_zone.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <string>

namespace kelvane::os {
namespace {

// File times above this are refused, so the cast to int64_t cannot turn negative.
constexpr uint64_t kMaxFileTime = uint64_t(INT64_MAX);
// File times count units of 100 ns: 60 s times 10,000,000 units per second.
constexpr int64_t kUnitsPerMinute = 600'000'000;

// The test seam: a TZ of a fixed offset ("UTC", "JST-9", "Asia/Tokyo") is
// used instead of the system's zone, so tests fix the zone as on Linux.
std::atomic<bool> g_fixed{false};
std::atomic<int> g_fixedMinutes{0};  // east of UTC

// Writes minutes only when it returns true; a text it cannot read leaves the caller's value alone.
bool FixedOffset(const std::string& tz, int& minutes) {
    if (tz == "UTC" || tz == "UTC0" || tz == "GMT" || tz == "Etc/UTC") return minutes = 0, true;
    if (tz == "Asia/Tokyo") return minutes = 9 * 60, true;
    // "NAME[+|-]h[:mm]" without a summer rule: POSIX counts west as positive.
    std::size_t i = 0;
    while (i < tz.size() && ((tz[i] >= 'A' && tz[i] <= 'Z') || (tz[i] >= 'a' && tz[i] <= 'z'))) ++i;
    // The name needs at least three letters, and an offset has to follow it.
    if (i < 3 || i == tz.size()) return false;
    int sign = 1;
    if (tz[i] == '+' || tz[i] == '-') sign = tz[i++] == '-' ? -1 : 1;
    int hours = 0, mins = 0;
    std::size_t digits = 0;
    while (i < tz.size() && tz[i] >= '0' && tz[i] <= '9' && digits < 2)
        hours = hours * 10 + (tz[i++] - '0'), ++digits;
    if (digits == 0) return false;
    if (i < tz.size() && tz[i] == ':') {
        ++i;
        for (int d = 0; d < 2 && i < tz.size() && tz[i] >= '0' && tz[i] <= '9'; ++d)
            mins = mins * 10 + (tz[i++] - '0');
    }
    // Leftover text means a form not handled here: "EST5EDT" stops at the "E" of "EDT" and is
    // refused, so the system's zone is used.
    if (i != tz.size()) return false;
    // The sign is turned around to count east as positive: "JST-9" gives sign -1 and 9 hours, so
    // +540 minutes.
    minutes = -sign * (hours * 60 + mins);
    return true;
}

void FromSystemTime(const SYSTEMTIME& st, text::SystemTime& out) {
    out.year = st.wYear;
    out.month = st.wMonth;
    out.day = st.wDay;
    out.hour = st.wHour;
    out.minute = st.wMinute;
    out.second = st.wSecond;
    out.milliseconds = st.wMilliseconds;
    out.dayOfWeek = st.wDayOfWeek;
}

// The year is checked before it is narrowed to WORD; the trial conversion then rejects fields out
// of range, such as hour 25. The weekday stays 0 because SystemTimeToFileTime ignores it.
bool ToSystemTime(const text::SystemTime& in, SYSTEMTIME& st) {
    if (in.year < 1601 || in.year > 30827) return false;
    st = SYSTEMTIME{WORD(in.year),   WORD(in.month),       0,
                    WORD(in.day),    WORD(in.hour),        WORD(in.minute),
                    WORD(in.second), WORD(in.milliseconds)};
    FILETIME check;
    return ::SystemTimeToFileTime(&st, &check) != 0;
}

FILETIME Split(uint64_t t) { return FILETIME{DWORD(t), DWORD(t >> 32)}; }
uint64_t Join(const FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

}  // namespace

void InitTimeZone() {
    int minutes = 0;
    const char* tz = std::getenv("TZ");
    const bool fixed = tz && FixedOffset(tz, minutes);
    // The offset is stored before the flag, so a thread that sees g_fixed set also sees its
    // minutes.
    g_fixedMinutes = minutes;
    g_fixed = fixed;
}

bool FileTimeToLocalSystemTime(uint64_t fileTime, text::SystemTime& out) {
    if (fileTime > kMaxFileTime) return false;
    SYSTEMTIME utc, local;
    if (g_fixed) {
        const int64_t shifted = int64_t(fileTime) + g_fixedMinutes * kUnitsPerMinute;
        // A western offset can move a time near the start of 1601 below zero, which no file time
        // can express.
        if (shifted < 0) return false;
        const FILETIME t = Split(uint64_t(shifted));
        if (!::FileTimeToSystemTime(&t, &local)) return false;
    } else {
        const FILETIME t = Split(fileTime);
        if (!::FileTimeToSystemTime(&t, &utc) ||
            !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
            return false;
    }
    FromSystemTime(local, out);
    return true;
}

bool LocalSystemTimeToFileTime(const text::SystemTime& local, uint64_t& out) {
    // The month is checked first, so DaysInMonth is only asked about months 1 to 12.
    if (local.month < 1 || local.month > 12 || local.day < 1 ||
        local.day > text::DaysInMonth(local.year, local.month))
        return false;
    SYSTEMTIME st, utc;
    if (!ToSystemTime(local, st)) return false;
    FILETIME t;
    if (g_fixed) {
        if (!::SystemTimeToFileTime(&st, &t)) return false;
        // The reverse of the shift above: 09:00 in Asia/Tokyo loses 540 minutes and becomes 00:00
        // UTC.
        const int64_t shifted = int64_t(Join(t)) - g_fixedMinutes * kUnitsPerMinute;
        if (shifted < 0) return false;
        out = uint64_t(shifted);
        return true;
    }
    if (!::TzSpecificLocalTimeToSystemTime(nullptr, &st, &utc) || !::SystemTimeToFileTime(&utc, &t))
        return false;
    out = Join(t);
    return true;
}

text::SystemTime LocalNow() {
    FILETIME now;
    ::GetSystemTimePreciseAsFileTime(&now);
    text::SystemTime out;
    FileTimeToLocalSystemTime(Join(now), out);
    return out;
}

}  // namespace kelvane::os
