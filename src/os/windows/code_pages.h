#pragma once

// Code pages by the names the rest of the program uses for them ("UTF-8",
// "CP932", "UTF-16LE", "ISO-8859-1", ...) and conversions through UTF-16.

#include <string>
#include <string_view>

namespace kelvane::os::windows {

// 1200 and 1201 stand for UTF-16 little and big endian; 0 for a name no
// code page has.
unsigned CodePageNumber(const std::string& name);

// Bytes of a code page as UTF-16; valid is false when some were no
// character of it (each then became U+FFFD).
std::wstring ToWide(std::string_view bytes, unsigned codePage, bool& valid);
// UTF-16 in a code page; a character it cannot hold becomes "?".
std::string FromWide(std::wstring_view text, unsigned codePage);

}  // namespace kelvane::os::windows
