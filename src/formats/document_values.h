#pragma once
// The values of the XML parts of documents (OOXML and OpenDocument): text
// as it is stored turned into typed values.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/property_set.h"

namespace kelvane::formats {

constexpr uint64_t kTicksPerSecond = 10000000;
constexpr uint64_t kTicksPerMinute = 60 * kTicksPerSecond;

// Without the XML blanks (space, tab, CR, LF) at both ends.
std::string_view Trim(std::string_view s);

// W3C date and time ("2009-10-24T01:41:00Z", with fractions or an offset,
// or a date alone) to 100 ns units since 1601 UTC; no zone is read as UTC,
// and zoned (may be null) tells whether one was given.
std::optional<uint64_t> ParseW3cDateTime(std::string_view s, bool* zoned = nullptr);

// A decimal integer, blanks around it and a leading "+" allowed.
template <typename T>
inline bool ParseInteger(std::string_view s, T& out) {
    s = Trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size() && !s.empty();
}

// A decimal number in the C locale's form; false for infinities and NaN.
bool ParseReal(std::string_view s, double& out);

PropertyValue TextValue(std::string text, uint16_t type = kVtLpwstr);
// An integer count, or the text when it is none.
PropertyValue CountValue(const std::string& text);
// A W3C date and time as a moment (FileTime).
std::optional<PropertyValue> DateValue(const std::string& text, uint16_t type = kVtFiletime);

}  // namespace kelvane::formats
