#pragma once
// Code points of UTF-8 text, and the ASCII test that the readers of names
// and keys share.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kelvane::text {

// The code points of utf8 into out (cleared first; its capacity is reused).
// A byte that does not start a valid sequence stands for itself (as 0xDC00 +
// byte), so a name that is not UTF-8 still takes part in a match.
void DecodeLenient(std::string_view utf8, std::u32string& out);

// Appends the UTF-8 form of a code point (the caller passes a valid one).
void AppendUtf8(std::string& out, char32_t cp);

// Whether every byte is below 0x80.
bool IsAscii(std::span<const uint8_t> bytes);
bool IsAscii(std::string_view text);

}  // namespace kelvane::text
