#pragma once
// Time stamps to local time and back, with the rules of the time zone.
#include <cstdint>

#include "text/calendar.h"

namespace kelvane::os {

// Reads the time zone (TZ, else /etc/localtime); call at start-up, and again
// after changing TZ, which the conversions below do not look at otherwise.
void InitTimeZone();

// 100 ns units since 1601-01-01 UTC to local calendar fields, with the offset
// in force at that moment. Thread-safe and cheap: the zone is never re-read.
// False when the stamp is out of range (top bit set, as on Windows).
bool FileTimeToLocalSystemTime(uint64_t fileTime, text::SystemTime& out);
// Local calendar fields to a time stamp, with the offset in force at that
// moment (a local time that a clock change skips or repeats gets the offset
// the zone rules pick). dayOfWeek is ignored. False when a field is out of
// range (Feb 30, hour 24, ...) or the moment lies outside 1601..30827.
bool LocalSystemTimeToFileTime(const text::SystemTime& local, uint64_t& out);

// The current local moment.
text::SystemTime LocalNow();

}  // namespace kelvane::os
