#pragma once
// Text encodings. Inside the program text is UTF-8; the system code page is
// the locale's character set (UTF-8 under C/POSIX).
#include <cstdio>
#include <string>
#include <string_view>

namespace kelvane::os {

// Name of the system code page as iconv knows it ("UTF-8", "CP932", ...),
// read once from the environment's locale (LC_ALL, LC_CTYPE, LANG); nobody
// needs to call setlocale() for it. C/POSIX gives "UTF-8"; Shift_JIS locales
// give "CP932", the Japanese system's code page.
const std::string& SystemCodePage();
bool SystemCodePageIsUtf8();
// Whether the user reads messages in Japanese: the messages locale
// (LC_ALL, else LC_MESSAGES, else LANG, the first one set) is a "ja" one.
bool MessagesAreJapanese();
// The code page that a locale's codeset (nl_langinfo(CODESET)) stands for.
std::string CodePageForCodeset(std::string_view codeset);

// UTF-8 to the system code page; a character it cannot hold becomes "?".
// Bytes that are not valid UTF-8 (a name that is no text of the code page)
// are passed through unchanged, so file names are never lost. Thread-safe.
std::string ToSystemCodePage(std::string_view utf8);
// Writes UTF-8 text to stream (stdout or stderr) and flushes it: to a
// Windows console as UTF-16 (WriteConsoleW), so that every character shows
// whatever the console's code page; elsewhere in the system code page, as
// the list file is. False when the write failed.
bool WriteText(std::FILE* stream, std::string_view utf8);
// The system code page to UTF-8 (bytes passed through when it is UTF-8).
std::string FromSystemCodePage(std::string_view bytes);

// File names and paths between the kernel's bytes and the UTF-8 used inside.
// Under a UTF-8 code page both give the bytes back unchanged. Under another
// one a name is read in that code page and bytes that are no character of it
// are kept as they are; written back, every character the code page holds
// goes to it and everything else keeps its bytes, so NameToSystem of
// NameFromSystem gives the kernel's name back. Thread-safe.
std::string NameFromSystem(std::string_view bytes);
std::string NameToSystem(std::string_view utf8);

// A path as the kernel takes it (NameToSystem), without a copy when nothing
// changes. Lives as long as the path it was made from.
class SystemPath {
public:
    explicit SystemPath(const std::string& path);
    SystemPath(const SystemPath&) = delete;
    SystemPath& operator=(const SystemPath&) = delete;
    const char* c_str() const { return m_path; }

private:
    const char* m_path;
    std::string m_converted;
};

// General conversion between two iconv encodings ("CP932", "UTF-8", ...).
// A character the target cannot hold becomes "?"; ok is false when the
// input is not valid in `from` (the result then holds what converted, "?"
// for each broken sequence) or an encoding is unknown (empty result).
// UTF-8 to UTF-8 gives the bytes back unchanged.
std::string ConvertEncoding(std::string_view text, const char* from, const char* to,
                            bool* ok = nullptr);

// Case mapping character by character, the same whatever the user's locale:
// ASCII, full-width Latin and the simple Unicode case pairs (from C.UTF-8).
// Bytes that are not UTF-8 are kept as they are.
std::string ToLowerText(std::string_view utf8);
std::string ToUpperText(std::string_view utf8);

}  // namespace kelvane::os
