#pragma once
// Test helpers for time stamps: a time zone set for one scope, and stamps
// built from UTC calendar fields.
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "os/time_zone.h"
#include "text/calendar.h"

namespace kelvane::testing {

// Sets TZ for the life of the object; the platform's conversions re-read the
// zone through InitTimeZone, never by themselves.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) m_old = old;
        setenv("TZ", zone, 1);
        os::InitTimeZone();
    }
    ~ScopedTimeZone() {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        os::InitTimeZone();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> m_old;
};

// Days from 1970-01-01 to a proleptic Gregorian date.
constexpr int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

// A time stamp (100 ns units since 1601-01-01 UTC) of a UTC moment.
constexpr uint64_t UtcFileTime(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0,
                               uint64_t units = 0) {
    const int64_t unixSeconds = DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
    return uint64_t(unixSeconds + 11644473600) * 10'000'000 + units;
}

}  // namespace kelvane::testing
