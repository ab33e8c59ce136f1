/*
 * Turns the text of XML elements into numbers, moments and typed property values. The parsers trim
 * blanks first and then demand that the whole remaining text is consumed, so trailing characters
 * make them fail. The functions returning a PropertyValue build on them and differ on bad input: a
 * count falls back to text, while a date gives no value.
 */
#include "formats/document_values.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "core/ascii.h"
#include "text/calendar.h"

namespace kelvane::formats {

std::string_view Trim(std::string_view s) { return TrimAscii(s, kAsciiWhiteSpace); }

namespace {

// Reads exactly n digits from position at. It fails when the text is too short, and may leave a
// partial number in out.
bool Digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
    if (at + n > s.size()) return false;
    out = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

}  // namespace

std::optional<uint64_t> ParseW3cDateTime(std::string_view s, bool* zoned) {
    if (zoned) *zoned = false;
    s = Trim(s);
    // Parts left out keep these defaults, so "2009-10" means midnight on 1 October 2009.
    int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    if (!Digits(s, 0, 4, year)) return std::nullopt;
    std::size_t at = 4;
    if (at < s.size() && s[at] == '-') {
        if (!Digits(s, at + 1, 2, month)) return std::nullopt;
        at += 3;
        if (at < s.size() && s[at] == '-') {
            if (!Digits(s, at + 1, 2, day)) return std::nullopt;
            at += 3;
        }
    }
    uint64_t fraction = 0;
    int64_t offsetSeconds = 0;
    if (at < s.size() && (s[at] == 'T' || s[at] == 't')) {
        if (!Digits(s, at + 1, 2, hour) || at + 3 >= s.size() || s[at + 3] != ':' ||
            !Digits(s, at + 4, 2, minute))
            return std::nullopt;
        at += 6;
        if (at < s.size() && s[at] == ':') {
            if (!Digits(s, at + 1, 2, second)) return std::nullopt;
            at += 3;
            if (at < s.size() && s[at] == '.') {
                ++at;
                uint64_t scale = kTicksPerSecond;
                std::size_t digits = 0;
                while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
                    // Each digit weighs a tenth of the one before: ".25" adds 2,000,000 + 500,000
                    // = 2,500,000 units. After seven digits the scale is 0, so further digits are
                    // accepted but add nothing.
                    scale /= 10;
                    fraction += uint64_t(s[at] - '0') * scale;
                    ++at;
                    ++digits;
                }
                if (digits == 0) return std::nullopt;
            }
        }
        if (at < s.size() && (s[at] == 'Z' || s[at] == 'z')) {
            if (zoned) *zoned = true;
            ++at;
        } else if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
            int oh = 0, om = 0;
            if (!Digits(s, at + 1, 2, oh) || at + 3 >= s.size() || s[at + 3] != ':' ||
                !Digits(s, at + 4, 2, om) || oh > 23 || om > 59)
                return std::nullopt;
            // The offset is subtracted later to reach UTC: 10:00+02:00 becomes 08:00.
            offsetSeconds = (int64_t(oh) * 3600 + om * 60) * (s[at] == '-' ? -1 : 1);
            if (zoned) *zoned = true;
            at += 6;
        }
    }
    if (at != s.size()) return std::nullopt;
    // Hour 24 and second 60 are let through and roll over into the next day or minute.
    if (year < 1601 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 24 || minute > 59 ||
        second > 60)
        return std::nullopt;
    const int64_t days = text::DaysFromCivil(year, month, day) - text::DaysFromCivil(1601, 1, 1);
    const int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds;
    // A positive offset can push early 1601 before the epoch, where the unsigned cast would wrap.
    if (seconds < 0) return std::nullopt;
    return uint64_t(seconds) * kTicksPerSecond + fraction;
}

bool ParseReal(std::string_view s, double& out) {
    std::string t(Trim(s));
    if (t.empty()) return false;
    // strtod follows the C locale here: the program never sets LC_NUMERIC.
    char* end = nullptr;
    errno = 0;
    out = std::strtod(t.c_str(), &end);
    // Numbers too large for a double come back infinite and are refused here. On failure out may
    // still have changed.
    return end == t.c_str() + t.size() && std::isfinite(out);
}

PropertyValue TextValue(std::string text, uint16_t type) {
    PropertyValue v;
    v.kind = PropertyValue::Kind::Text;
    v.type = type;
    v.text = std::move(text);
    return v;
}

PropertyValue CountValue(const std::string& text) {
    PropertyValue v;
    if (ParseInteger(text, v.integer)) {
        v.kind = PropertyValue::Kind::Signed;
        v.type = kVtI4;
        return v;
    }
    return TextValue(text);
}

std::optional<PropertyValue> DateValue(const std::string& text, uint16_t type) {
    auto t = ParseW3cDateTime(text);
    if (!t) return std::nullopt;
    PropertyValue v;
    v.kind = PropertyValue::Kind::FileTime;
    v.type = type;
    v.unsignedInteger = *t;
    return v;
}

}  // namespace kelvane::formats
