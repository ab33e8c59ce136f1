#pragma once
// List file names whose last component is a date/time pattern.
#include <string>

#include "text/calendar.h"

namespace kelvane {

// fileName's folder part (up to and including its last "/") followed by the
// moment formatted with the pattern that follows it; empty for an empty
// fileName. The result is not checked: a pattern that yields "/" gives a path
// that may not open.
std::string TimeSymbolFileName(const std::string& fileName, const text::SystemTime& moment);

}  // namespace kelvane
