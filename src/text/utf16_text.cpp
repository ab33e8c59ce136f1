/*
 * Turns UTF-16LE and Windows-1252 bytes into UTF-8 and tests whether bytes can be code page 932.
 * Both converters build their result through AppendUtf8() and put U+FFFD where the input has no
 * valid character, so they have no failure to report.
 */
#include "text/utf16_text.h"

#include "text/utf8_text.h"

namespace kelvane::text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

std::string Utf16LeToUtf8(std::span<const uint8_t> bytes) {
    std::string out;
    const std::size_t units = bytes.size() / 2;
    out.reserve(units);
    for (std::size_t i = 0; i < units; ++i) {
        char32_t u = bytes[2 * i] | (bytes[2 * i + 1] << 8);
        if (u == 0) break;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 < units) {
                char32_t v = bytes[2 * i + 2] | (bytes[2 * i + 3] << 8);
                if (v >= 0xDC00 && v <= 0xDFFF) {
                    // The high unit gives the upper ten bits, the low one the lower ten. D83D DE00
                    // gives 0x10000 + 0xF400 + 0x200 = U+1F600.
                    AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                    ++i;
                    continue;
                }
            }
            // Only the high unit is consumed here; the unit after it is judged on its own in the
            // next round and isn't lost.
            AppendUtf8(out, kReplacement);
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

std::string Cp1252ToUtf8(std::span<const uint8_t> bytes) {
    // 0x80..0x9F; 0 marks the undefined bytes.
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::string out;
    out.reserve(bytes.size());
    for (uint8_t b : bytes) {
        if (b >= 0x80 && b <= 0x9F) {
            char16_t c = kHigh[b - 0x80];
            AppendUtf8(out, c ? c : kReplacement);
        } else {
            // Outside 0x80..0x9F the byte equals its code point: 0xE9 is U+00E9.
            AppendUtf8(out, b);
        }
    }
    return out;
}

bool LooksLikeCp932(std::span<const uint8_t> bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        uint8_t b = bytes[i];
        bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        if (!lead) {
            // The other non-lead bytes, ASCII and 0xA1..0xDF, are complete characters of one byte.
            if (b == 0x80 || b == 0xA0 || b >= 0xFD) return false;
            continue;
        }
        if (i + 1 >= bytes.size()) return false;
        // Stepping over the trail byte keeps it from being read as a lead or single byte.
        uint8_t t = bytes[++i];
        if (!((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC))) return false;
    }
    return true;
}

}  // namespace kelvane::text
