#pragma once
// Date texts: the date parser and test, the general date form and the
// date/time pattern language of list file names.
#include <optional>
#include <string>
#include <string_view>

#include "platform/time.h"

namespace kelvane::platform {

// Parses a local date and time: year/month/day with an optional h:m or h:m:s,
// leading zeros optional, or a time alone (meaning 1899-12-30).
std::optional<SystemTime> ParseDate(std::string_view text);
inline bool IsDate(std::string_view text) { return ParseDate(text).has_value(); }

// The general date form: "1999/02/15 16:00:30"; the date alone at midnight;
// the time alone when the date is 1899-12-30.
std::string GeneralDateText(const SystemTime& t);

// Formats t with the date/time pattern language (d, dd, ddd, dddd, ddddd,
// dddddd, w, ww, m.., mmm, mmmm, q, y, yy, yyyy, h, hh, n, nn, s, ss, ttttt,
// c, AM/PM, am/pm, A/P, a/p, AMPM, "/", ":", text in double quotes).
std::string FormatDateTime(std::string_view pattern, const SystemTime& t);

}  // namespace kelvane::platform
