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

// Reads the time zone once; call at start-up (later calls are cheap).
void InitTimeZone();

// 100 ns units since 1601-01-01 UTC to local calendar fields, with the offset
// in force at that moment. False when the stamp is out of range.
bool FileTimeToLocalSystemTime(uint64_t fileTime, SystemTime& out);
// Local calendar fields to a time stamp, with the offset in force at that
// moment. False when out of range.
bool LocalSystemTimeToFileTime(const SystemTime& local, uint64_t& out);

// The current local moment.
SystemTime LocalNow();

}  // namespace kelvane::platform
