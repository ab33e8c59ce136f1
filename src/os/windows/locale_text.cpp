/*
 * Converts text between UTF-8 and Windows code pages, changes its case and writes it to a stream.
 * ConvertEncoding is the centre: it goes from the source to UTF-16 and on to the target, and the
 * two functions for the system code page call it with one side fixed. That code page is looked up
 * once and kept as a name. WriteText chooses between UTF-16 for a console and system code page
 * bytes for anything else.
 */
#include "os/locale_text.h"

#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/ascii.h"
#include "os/windows/code_pages.h"
#include "os/windows/wide_path.h"
#include "text/utf8_text.h"

namespace kelvane::os {
namespace {

using windows::CodePageNumber;

char32_t MapOne(char32_t cp, DWORD how) {
    // One wchar_t cannot hold such a character; the cast would cut it down to a different one.
    if (cp > 0xFFFF) return cp;  // the simple pairs lie in the first plane
    wchar_t in = wchar_t(cp), out = 0;
    // Any result but a single unit leaves the character as it was.
    if (::LCMapStringEx(LOCALE_NAME_INVARIANT, how, &in, 1, &out, 1, nullptr, nullptr, 0) != 1)
        return cp;
    return char32_t(out);
}

std::string MapCase(std::string_view utf8, bool lower) {
    const DWORD how = lower ? LCMAP_LOWERCASE : LCMAP_UPPERCASE;
    // ASCII takes the short way through the first function; only other characters cost a system
    // call.
    return text::MapCodePoints(
        utf8, [lower](char c) { return lower ? AsciiToLower(c) : AsciiToUpper(c); },
        [how](char32_t cp) { return MapOne(cp, how); });
}

}  // namespace

std::string CodePageForCodeset(std::string_view codeset) {
    const unsigned number = CodePageNumber(std::string(codeset));
    // A name no code page has falls back to UTF-8. Otherwise the number becomes the name, as 932
    // becomes "CP932".
    if (number == 0 || number == CP_UTF8 || number == 20127) return "UTF-8";
    return "CP" + std::to_string(number);
}

// The ANSI code page: CP932 on a Japanese Windows.
const std::string& SystemCodePage() {
    // Worked out on the first call only; later calls return a reference to the same string.
    static const std::string codePage = [] {
        const UINT acp = ::GetACP();
        if (acp == CP_UTF8) return std::string("UTF-8");
        return "CP" + std::to_string(acp);
    }();
    return codePage;
}

bool SystemCodePageIsUtf8() { return SystemCodePage() == "UTF-8"; }

bool MessagesAreJapanese() {
    // LANG as on Linux first, so that a test or a user can choose; else the
    // user's interface language.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // The first variable that is set and not empty decides alone: LC_ALL=C gives false even
        // with LANG=ja_JP.
        if (value && *value) return std::string_view(value).substr(0, 2) == "ja";
    }
    return PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_JAPANESE;
}

std::string ToSystemCodePage(std::string_view utf8) {
    // Text that is not valid UTF-8 passes through byte for byte, where a conversion would replace
    // parts of it.
    if (SystemCodePageIsUtf8() || !text::IsValidUtf8(utf8)) return std::string(utf8);
    return ConvertEncoding(utf8, "UTF-8", SystemCodePage().c_str());
}

std::string FromSystemCodePage(std::string_view bytes) {
    if (SystemCodePageIsUtf8()) return std::string(bytes);
    return ConvertEncoding(bytes, SystemCodePage().c_str(), "UTF-8");
}

// File names come from the wide calls as UTF-16: inside they are UTF-8 and
// stay so.
std::string NameFromSystem(std::string_view bytes) { return std::string(bytes); }
std::string NameToSystem(std::string_view utf8) { return std::string(utf8); }

SystemPath::SystemPath(const std::string& path) : m_path(path.c_str()) {}

std::string ConvertEncoding(std::string_view text, const char* from, const char* to, bool* ok) {
    const unsigned source = CodePageNumber(from), target = CodePageNumber(to);
    if (ok) *ok = source != 0 && target != 0;
    // An unknown name gives an empty string, which only ok tells apart from converted empty text.
    if (source == 0 || target == 0) return {};
    // Copied without a check, so invalid bytes stay as they are and ok remains true.
    if (source == target && source == CP_UTF8) return std::string(text);
    bool valid = true;
    const std::wstring wide = windows::ToWide(text, source, valid);
    std::string out = windows::FromWide(wide, target);
    // Speaks of the source bytes alone; a character the target cannot hold becomes "?" and does
    // not change it.
    if (ok) *ok = valid;
    return out;
}

std::string ToLowerText(std::string_view utf8) { return MapCase(utf8, true); }
std::string ToUpperText(std::string_view utf8) { return MapCase(utf8, false); }

bool WriteText(std::FILE* stream, std::string_view utf8) {
    const auto console = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    DWORD mode = 0;
    // GetConsoleMode fails for files and pipes, which is how redirected output is recognised.
    if (console == INVALID_HANDLE_VALUE || !::GetConsoleMode(console, &mode)) {
        const std::string bytes = ToSystemCodePage(utf8);
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
        // The flush comes first in the condition, so it happens even after a short write.
        return std::fflush(stream) == 0 && written && !std::ferror(stream);
    }
    std::fflush(stream);  // what the C runtime holds goes first
    const std::wstring wide = windows::Wide(utf8);
    // 20000 units go out as 8192, 8192 and 3616 when each call takes all it is given; the position
    // moves by what was really written.
    for (std::size_t at = 0; at < wide.size();) {
        // Consoles take a limited amount in one call.
        const DWORD chunk = DWORD(std::min<std::size_t>(wide.size() - at, 8192));
        DWORD n = 0;
        // Success with nothing written would otherwise repeat the same call forever.
        if (!::WriteConsoleW(console, wide.data() + at, chunk, &n, nullptr) || n == 0) return false;
        at += n;
    }
    return true;
}

}  // namespace kelvane::os
