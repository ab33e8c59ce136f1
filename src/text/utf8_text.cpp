#include "text/utf8_text.h"

#include "core/little_endian.h"

namespace kelvane::text {

std::size_t DecodeUtf8(std::string_view text, std::size_t at, char32_t& cp) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char b0 = byte(0);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t length;
    char32_t min;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms; 0x80..0xBF are
    // continuation bytes and can't start a character.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // The subtraction can't wrap as long as at < size holds. On a refusal cp may already hold
    // partial bits, so callers test the length first.
    if (text.size() - at < length) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(k) & 0x3F);
    }
    // E0 80 80 decodes to 0 and falls below min, ED A0 80 gives the surrogate U+D800, and F4 90 80
    // 80 gives 0x110000.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

bool IsValidUtf8(std::string_view text) {
    char32_t cp;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = DecodeUtf8(text, i, cp);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

void AppendValidUtf8(std::string& out, std::string_view text) {
    char32_t cp;
    std::size_t run = 0;  // start of the well-formed bytes not yet appended
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t n = DecodeUtf8(text, i, cp)) {
            i += n;
            continue;
        }
        out.append(text.substr(run, i - run));
        AppendUtf8(out, 0xFFFD);
        run = ++i;
    }
    out.append(text.substr(run));
}

void Utf8ToUtf32(std::string_view utf8, std::u32string& out) {
    out.clear();
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp;
        const std::size_t n = DecodeUtf8(utf8, i, cp);
        if (n == 0) {
            // ASCII always decodes, so the byte is at least 0x80 and lands in U+DC80..U+DCFF.
            // Decoded text never holds these values, which keeps the mapping reversible.
            out += char32_t(0xDC00 + static_cast<unsigned char>(utf8[i]));
            ++i;
        } else {
            out += cp;
            i += n;
        }
    }
}

std::u32string Utf8ToUtf32(std::string_view utf8) {
    std::u32string out;
    // Each code point takes at least one byte, so this capacity is enough.
    out.reserve(utf8.size());
    Utf8ToUtf32(utf8, out);
    return out;
}

std::string Utf32ToUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char32_t cp : text) {
        if (cp >= 0xDC80 && cp <= 0xDCFF)
            out += char(cp - 0xDC00);  // a byte that was not UTF-8, given back
        else if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            AppendUtf8(out, 0xFFFD);
        else
            AppendUtf8(out, cp);
    }
    return out;
}

// Doesn't check cp. U+3042 takes the third branch and gives E3 81 82.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

bool IsAscii(std::span<const uint8_t> bytes) {
    for (uint8_t c : bytes)
        if (c >= 0x80) return false;
    return true;
}

bool IsAscii(std::string_view text) { return IsAscii(AsBytes(text)); }

}  // namespace kelvane::text
