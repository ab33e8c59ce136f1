#include "os/time_zone.h"

#include <array>
#include <atomic>
#include <climits>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

#include "text/calendar.h"

namespace kelvane::os {

namespace {

constexpr uint64_t kUnitsPerSecond = 10'000'000;
// Seconds from 1601-01-01 to 1970-01-01 (UTC).
constexpr int64_t kEpochDifference = 11'644'473'600;
// Windows refuses stamps with the top bit set; so do we.
constexpr uint64_t kMaxFileTime = uint64_t(INT64_MAX);

// Bumped by InitTimeZone, so the caches below forget a zone that changed.
std::atomic<uint32_t> g_zoneGeneration{1};

bool ZoneOffsetFromLibc(int64_t t, int32_t& offset) {
    const time_t tt = time_t(t);
    std::tm tm{};
    if (!localtime_r(&tt, &tm)) return false;
    offset = int32_t(tm.tm_gmtoff);
    return true;
}

// The UTC offsets in force during one UTC year: `first` from its start,
// then each change from the second it takes effect.
struct YearOffsets {
    struct Change {
        int64_t at;
        int32_t offset;
    };
    uint32_t generation = 0;
    int32_t first = 0;
    std::vector<Change> changes;
};

// Every year a stamp can fall in (1601..30828, UTC).
constexpr int kFirstYear = 1601;
constexpr int kLastYear = 30828;
std::array<std::atomic<const YearOffsets*>, kLastYear - kFirstYear + 1> g_years{};
std::mutex g_yearsLock;

// Asks libc for the offsets of one year: a sample per day, and a binary
// search to the second where two samples differ. (Two changes less than a
// day apart that undo each other would go unseen; the zone data has none.)
const YearOffsets* BuildYear(int year, uint32_t generation) {
    std::lock_guard lock(g_yearsLock);
    std::atomic<const YearOffsets*>& slot = g_years[size_t(year - kFirstYear)];
    if (const YearOffsets* done = slot.load(std::memory_order_acquire);
        done && done->generation == generation)
        return done;
    auto built = std::make_unique<YearOffsets>();
    built->generation = generation;
    const int64_t start = text::DaysFromCivil(year, 1, 1) * 86400;
    const int64_t end = text::DaysFromCivil(year + 1, 1, 1) * 86400;
    int32_t previous = 0;
    if (!ZoneOffsetFromLibc(start, previous)) return nullptr;
    built->first = previous;
    for (int64_t a = start; a < end - 1;) {
        const int64_t b = a + 86400 < end - 1 ? a + 86400 : end - 1;
        int32_t atB = 0;
        if (!ZoneOffsetFromLibc(b, atB)) return nullptr;
        while (atB != previous) {
            // The first second after a whose offset is not `previous`.
            int64_t lo = a, hi = b;
            int32_t atHi = atB;
            while (hi - lo > 1) {
                const int64_t mid = lo + (hi - lo) / 2;
                int32_t o = 0;
                if (!ZoneOffsetFromLibc(mid, o)) return nullptr;
                if (o == previous) {
                    lo = mid;
                } else {
                    hi = mid;
                    atHi = o;
                }
            }
            built->changes.push_back({hi, atHi});
            a = hi;
            previous = atHi;
        }
        a = b;
    }
    // Readers may still hold a table of an earlier zone: keep them all.
    static auto* owned = new std::vector<std::unique_ptr<YearOffsets>>;
    const YearOffsets* result = built.get();
    owned->push_back(std::move(built));
    slot.store(result, std::memory_order_release);
    return result;
}

// glibc's localtime_r costs about a microsecond and serialises all threads
// on one lock, and a row has three stamps; the offsets of a year are asked
// of it once, then read without a lock.
bool ZoneOffset(int64_t t, int32_t& offset) {
    int year, month, day;
    text::CivilFromDays(text::FloorDivide(t, 86400), year, month, day);
    if (year < kFirstYear || year > kLastYear) return ZoneOffsetFromLibc(t, offset);
    const uint32_t generation = g_zoneGeneration.load(std::memory_order_acquire);
    const YearOffsets* offsets = g_years[size_t(year - kFirstYear)].load(std::memory_order_acquire);
    if (!offsets || offsets->generation != generation) offsets = BuildYear(year, generation);
    if (!offsets) return false;
    offset = offsets->first;
    for (const auto& change : offsets->changes) {
        if (t < change.at) break;
        offset = change.offset;
    }
    return true;
}

void FillFromLocalSeconds(int64_t local, int milliseconds, text::SystemTime& out) {
    const int64_t days = text::FloorDivide(local, 86400);
    const int64_t secs = local - days * 86400;
    text::CivilFromDays(days, out.year, out.month, out.day);
    out.hour = int(secs / 3600);
    out.minute = int(secs / 60 % 60);
    out.second = int(secs % 60);
    out.milliseconds = milliseconds;
    out.dayOfWeek = int((days % 7 + 11) % 7);  // 1970-01-01 was a Thursday
}

}  // namespace

void InitTimeZone() {
    // Reads TZ (or /etc/localtime) now rather than inside the first row of a
    // run; libc does not look at it again until the next tzset().
    tzset();
    g_zoneGeneration.fetch_add(1, std::memory_order_release);
}

bool FileTimeToLocalSystemTime(uint64_t fileTime, text::SystemTime& out) {
    if (fileTime > kMaxFileTime) return false;
    const int64_t seconds = int64_t(fileTime / kUnitsPerSecond) - kEpochDifference;
    int32_t offset = 0;
    if (!ZoneOffset(seconds, offset)) return false;
    FillFromLocalSeconds(seconds + offset, int(fileTime % kUnitsPerSecond / 10'000), out);
    return true;
}

bool LocalSystemTimeToFileTime(const text::SystemTime& local, uint64_t& out) {
    if (local.year < 1601 || local.year > 30827) return false;
    if (local.day < 1 || local.day > text::DaysInMonth(local.year, local.month)) return false;
    if (local.hour < 0 || local.hour > 23 || local.minute < 0 || local.minute > 59 ||
        local.second < 0 || local.second > 59 || local.milliseconds < 0 || local.milliseconds > 999)
        return false;
    std::tm tm{};
    tm.tm_year = local.year - 1900;
    tm.tm_mon = local.month - 1;
    tm.tm_mday = local.day;
    tm.tm_hour = local.hour;
    tm.tm_min = local.minute;
    tm.tm_sec = local.second;
    tm.tm_isdst = -1;  // let the zone decide which offset was in force
    tm.tm_wday = -1;   // mktime's -1 is also a valid moment; this tells them apart
    const time_t seconds = mktime(&tm);
    if (seconds == time_t(-1) && tm.tm_wday == -1) return false;
    const int64_t since1601 = int64_t(seconds) + kEpochDifference;
    if (since1601 < 0) return false;  // before 1601 UTC, e.g. east of Greenwich on 1601-01-01
    out = uint64_t(since1601) * kUnitsPerSecond + uint64_t(local.milliseconds) * 10'000;
    return true;
}

text::SystemTime LocalNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    text::SystemTime out;
    int32_t offset = 0;
    if (ZoneOffsetFromLibc(now.tv_sec, offset))
        FillFromLocalSeconds(int64_t(now.tv_sec) + offset, int(now.tv_nsec / 1'000'000), out);
    return out;
}

}  // namespace kelvane::os
