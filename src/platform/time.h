#pragma once
// Time stamps, local time and calendar fields.
#include <cstdint>

namespace kelvane::platform {

// Calendar fields of a local (or UTC) moment.
struct SystemTime {
    int year = 1601;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int milliseconds = 0;
    int dayOfWeek = 0;  // 0 Sunday .. 6 Saturday
};

// Days in a month of the proleptic Gregorian calendar; 0 for a month outside 1..12.
int DaysInMonth(int year, int month);

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar, and
// back (days may be negative).
int64_t DaysFromCivil(int64_t year, int month, int day);
void CivilFromDays(int64_t days, int& year, int& month, int& day);

// Reads the time zone (TZ, else /etc/localtime); call at start-up, and again
// after changing TZ, which the conversions below do not look at otherwise.
void InitTimeZone();

// 100 ns units since 1601-01-01 UTC to local calendar fields, with the offset
// in force at that moment. Thread-safe and cheap: the zone is never re-read.
// False when the stamp is out of range (top bit set, as on Windows).
bool FileTimeToLocalSystemTime(uint64_t fileTime, SystemTime& out);
// Local calendar fields to a time stamp, with the offset in force at that
// moment (a local time that a clock change skips or repeats gets the offset
// the zone rules pick). dayOfWeek is ignored. False when a field is out of
// range (Feb 30, hour 24, ...) or the moment lies outside 1601..30827.
bool LocalSystemTimeToFileTime(const SystemTime& local, uint64_t& out);

// The current local moment.
SystemTime LocalNow();

}  // namespace kelvane::platform
