#pragma once
// Code points of UTF-8 text, and the ASCII test that the readers of names
// and keys share.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kelvane::text {

// Length of the well-formed UTF-8 character at text[at] (at < size) and its
// code point; 0 when the bytes there are not one (overlong forms, surrogates
// and values above U+10FFFF included).
std::size_t DecodeUtf8(std::string_view text, std::size_t at, char32_t& cp);

// Whether the whole text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

// Appends text with each byte that is not part of a well-formed character
// replaced by U+FFFD, so that what is appended is always valid UTF-8.
void AppendValidUtf8(std::string& out, std::string_view text);

// Code points of a UTF-8 text, leniently: a byte that is not part of a
// well-formed character becomes U+DC80..U+DCFF (0xDC00 + the byte) and
// Utf32ToUtf8 gives that byte back, so a name that is not UTF-8 still takes
// part in a match and survives the round trip. The second form fills out
// (cleared first; its capacity is reused).
std::u32string Utf8ToUtf32(std::string_view utf8);
void Utf8ToUtf32(std::string_view utf8, std::u32string& out);
// UTF-8 of code points; U+DC80..U+DCFF give their byte back, other
// surrogates and values above U+10FFFF give U+FFFD.
std::string Utf32ToUtf8(std::u32string_view text);

// Appends the UTF-8 form of a code point (the caller passes a valid one).
void AppendUtf8(std::string& out, char32_t cp);

// Whether every byte is below 0x80.
bool IsAscii(std::span<const uint8_t> bytes);
bool IsAscii(std::string_view text);

// The text with each ASCII byte c replaced by ascii(c) and every other code
// point cp by map(cp), where that gives another valid one (0: none); bytes
// that are not UTF-8 are kept as they are.
template <typename AsciiMap, typename Map>
std::string MapCodePoints(std::string_view utf8, AsciiMap ascii, Map map) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const char c = utf8[i];
        if (static_cast<unsigned char>(c) < 0x80) {
            out += ascii(c);
            ++i;
            continue;
        }
        char32_t cp;
        const std::size_t n = DecodeUtf8(utf8, i, cp);
        if (n == 0) {
            out += c;
            ++i;
            continue;
        }
        const char32_t mapped = map(cp);
        if (mapped == cp || mapped == 0 || mapped > 0x10FFFF)
            out.append(utf8.substr(i, n));
        else
            AppendUtf8(out, mapped);
        i += n;
    }
    return out;
}

}  // namespace kelvane::text
