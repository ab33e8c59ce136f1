/*
 * Turns trimmed text from the settings store into typed values; text that doesn't convert as a
 * whole yields no value, or the system encoding for a list encoding.
 */
#include "settings/value_text.h"

#include <charconv>
#include <cstdlib>

#include "core/ascii.h"

namespace kelvane {

std::optional<bool> ParseBooleanText(std::string_view text) {
    text = TrimAscii(text);
    if (EqualsIgnoringAsciiCase(text, "true")) return true;
    if (EqualsIgnoringAsciiCase(text, "false")) return false;
    // strtod would stop at once on an empty string, pass the end check below and give False.
    if (text.empty()) return std::nullopt;
    std::string s(text);
    char* end = nullptr;
    double d = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || s.find_first_of("xXnN") != std::string::npos)
        return std::nullopt;  // no hexadecimal, inf or nan
    return d != 0.0;
}

std::optional<int32_t> ParseIntegerText(std::string_view text) {
    text = TrimAscii(text);
    // from_chars accepts a leading minus but not a plus.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int32_t value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

ListTextEncoding ReadListEncoding(std::string_view text) {
    return ParseListEncoding(TrimAscii(text)).value_or(ListTextEncoding::System);
}

}  // namespace kelvane
