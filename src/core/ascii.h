#pragma once
// The ASCII helpers that keys, names and numbers in files share. Only the 26
// letters fold and only the given blanks trim: every other byte, UTF-8
// sequences included, is left as it is.
#include <string>
#include <string_view>

namespace kelvane {

constexpr char AsciiToLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
constexpr char AsciiToUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
// The text with its ASCII letters folded.
std::string AsciiToLower(std::string_view text);
std::string AsciiToUpper(std::string_view text);

// Equal but for the case of the ASCII letters.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// Space and tab: the blanks of INI lines, settings values and command lines.
inline constexpr std::string_view kAsciiBlanks = " \t";
// XML white space.
inline constexpr std::string_view kAsciiWhiteSpace = " \t\r\n";

constexpr bool IsAsciiBlank(char c) { return c == ' ' || c == '\t'; }

// The text without the characters of `blanks` at its start and end (TrimAscii)
// or at its end only (TrimAsciiEnd).
std::string_view TrimAscii(std::string_view text, std::string_view blanks = kAsciiBlanks);
std::string_view TrimAsciiEnd(std::string_view text, std::string_view blanks = kAsciiBlanks);

// The value of a hexadecimal digit (either case); -1 for any other byte.
constexpr int HexDigitValue(char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}

}  // namespace kelvane
