#pragma once
// List file names whose last component is a date/time pattern.
#include <cstddef>
#include <string>
#include <string_view>

#include "text/calendar.h"

namespace kelvane {

// Where the pattern begins: after the last "/" that is outside double
// quotes and not part of one of the symbols AM/PM, am/pm, A/P, a/p (so
// `/lists/"list_"hh AM/PM".csv"` has the folder /lists/); 0 when there is
// none.
std::size_t TimeSymbolPatternStart(std::string_view fileName);

// fileName's folder part followed by the moment formatted with the pattern
// that follows it; empty for an empty fileName. The result is not checked: a
// pattern that yields "/" gives a path that may not open.
std::string TimeSymbolFileName(const std::string& fileName, const text::SystemTime& moment);

}  // namespace kelvane
