#pragma once
// UTF-16LE as stored in Windows file formats, to UTF-8.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kelvane::text {

// Converts the UTF-16LE code units in bytes (an odd last byte is ignored),
// stopping at the first NUL unit. Unpaired surrogates become U+FFFD, so any
// input gives valid UTF-8.
std::string Utf16LeToUtf8(std::span<const uint8_t> bytes);

// Windows-1252 bytes to UTF-8; the five bytes that code page leaves undefined
// become U+FFFD.
std::string Cp1252ToUtf8(std::span<const uint8_t> bytes);

// Whether bytes form well-made Shift_JIS (code page 932) sequences: every
// lead byte is followed by a valid trail byte.
bool LooksLikeCp932(std::span<const uint8_t> bytes);

}  // namespace kelvane::text
