#pragma once
// Calendar fields and the arithmetic of the proleptic Gregorian calendar.
#include <cstdint>

namespace kelvane::text {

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

// a / b rounded towards minus infinity (b > 0).
int64_t FloorDivide(int64_t a, int64_t b);

// Days in a month of the proleptic Gregorian calendar; 0 for a month outside 1..12.
int DaysInMonth(int year, int month);

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar, and
// back (days may be negative).
int64_t DaysFromCivil(int64_t year, int month, int day);
void CivilFromDays(int64_t days, int& year, int& month, int& day);

}  // namespace kelvane::text
