#include "platform/time.h"

#include <climits>
#include <ctime>
#include <mutex>

namespace kelvane::platform {

namespace {

constexpr uint64_t kUnitsPerSecond = 10'000'000;
// Seconds from 1601-01-01 to 1970-01-01 (UTC).
constexpr int64_t kEpochDifference = 11'644'473'600;
// Windows refuses stamps with the top bit set; so do we.
constexpr uint64_t kMaxFileTime = uint64_t(INT64_MAX);

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

void FillFromTm(const std::tm& tm, int milliseconds, SystemTime& out) {
    out.year = tm.tm_year + 1900;
    out.month = tm.tm_mon + 1;
    out.day = tm.tm_mday;
    out.hour = tm.tm_hour;
    out.minute = tm.tm_min;
    out.second = tm.tm_sec;
    out.milliseconds = milliseconds;
    out.dayOfWeek = tm.tm_wday;
}

}  // namespace

int DaysInMonth(int year, int month) {
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

void InitTimeZone() {
    // glibc's localtime_r reads the zone only on first use; tzset() up front
    // makes that happen here rather than inside the first row of a run.
    static std::once_flag once;
    std::call_once(once, [] { tzset(); });
}

bool FileTimeToLocalSystemTime(uint64_t fileTime, SystemTime& out) {
    if (fileTime > kMaxFileTime) return false;
    const time_t seconds = time_t(int64_t(fileTime / kUnitsPerSecond) - kEpochDifference);
    std::tm tm{};
    if (!localtime_r(&seconds, &tm)) return false;
    FillFromTm(tm, int(fileTime % kUnitsPerSecond / 10'000), out);
    return true;
}

bool LocalSystemTimeToFileTime(const SystemTime& local, uint64_t& out) {
    if (local.year < 1601 || local.year > 30827) return false;
    if (local.day < 1 || local.day > DaysInMonth(local.year, local.month)) return false;
    if (local.hour < 0 || local.hour > 23 || local.minute < 0 || local.minute > 59 ||
        local.second < 0 || local.second > 59 || local.milliseconds < 0 ||
        local.milliseconds > 999)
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

SystemTime LocalNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm tm{};
    SystemTime out;
    if (localtime_r(&now.tv_sec, &tm)) FillFromTm(tm, int(now.tv_nsec / 1'000'000), out);
    return out;
}

}  // namespace kelvane::platform
