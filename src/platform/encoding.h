#pragma once
// Text encodings. Inside the program text is UTF-8; the system code page is
// the locale's character set (UTF-8 under C/POSIX).
#include <string>
#include <string_view>

namespace kelvane::platform {

// Name of the system code page as iconv knows it ("UTF-8", "SHIFT_JIS", ...).
const std::string& SystemCodePage();
bool SystemCodePageIsUtf8();

// UTF-8 to the system code page; a character it cannot hold becomes "?".
// Bytes that are not valid UTF-8 are passed through unchanged when the code
// page is UTF-8, so file names are never lost.
std::string ToSystemCodePage(std::string_view utf8);
// The system code page to UTF-8.
std::string FromSystemCodePage(std::string_view bytes);

// General conversion between two iconv encodings; ok is false when the input
// is not valid in `from` (the result then holds what converted, "?" for the
// rest).
std::string ConvertEncoding(std::string_view text, const char* from, const char* to,
                            bool* ok = nullptr);

// Characters (code points) of a UTF-8 text, and case mapping of characters.
std::u32string Utf8ToUtf32(std::string_view utf8);
std::string Utf32ToUtf8(std::u32string_view text);
std::string ToLowerText(std::string_view utf8);
std::string ToUpperText(std::string_view utf8);

}  // namespace kelvane::platform
