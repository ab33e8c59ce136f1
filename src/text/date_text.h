#pragma once
// Date texts: the date parser and test, the general date form and the
// date/time pattern language of list file names, in the Japanese system's
// forms.
#include <optional>
#include <string>
#include <string_view>

#include "text/calendar.h"

namespace kelvane::text {

// Parses a local date and time as a user types it: a date y/m/d (also y-m-d,
// y.m.d or y年m月d日; a one- or two-digit year lies in 1930..2029) with an
// optional time h:m, h:m:s or h時m分s秒 (after blanks, or after "T" in the
// y-m-d form), or a time alone, which means 1899-12-30. Leading zeros are
// optional; a time may carry AM/PM or 午前/午後; full-width digits,
// separators and blanks count as their ASCII forms. Fields out of range
// (Feb 30, 24:00) and any other text are rejected. Fills dayOfWeek;
// milliseconds are 0.
std::optional<SystemTime> ParseDate(std::string_view text);
inline bool IsDate(std::string_view text) { return ParseDate(text).has_value(); }

// The general date form: "1999/02/15 16:00:30" (short date, then the long
// time unless it is midnight); the time alone ("16:00:00", "0:00:00") when
// the date is 1899-12-30. ParseDate reads it back to the same moment.
std::string GeneralDateText(const SystemTime& t);

// Formats t with the date/time pattern language, symbols in either case: d,
// dd, ddd (日), dddd (日曜日), ddddd (1999/02/15), dddddd (1999年2月15日), w, ww,
// m, mm (minutes when the symbol before was h or hh), mmm (2), mmmm (2月), q,
// y, yy, yyyy, h, hh (12-hour when an AM/PM symbol is anywhere in the
// pattern), n, nn, s, ss, ttttt (16:00:30), c (the general date form),
// AM/PM, am/pm, A/P, a/p (in the pattern's case), AMPM (午前/午後). Text in
// double quotes and the character after "\" are copied as they are, and so
// is every other character ("/" and ":" included). The weekday and week
// number come from the date; dayOfWeek is not read.
std::string FormatDateTime(std::string_view pattern, const SystemTime& t);

}  // namespace kelvane::text
