/*
 * Converts between bytes in a Windows code page and UTF-16 text, and maps charset names to code
 * page numbers. Decode goes through ToWide and then Narrow; FromWide is the way back to bytes.
 * UTF-16 in either byte order (1200 and 1201) is converted by hand, everything else by the Win32
 * conversion calls.
 */
#include "os/code_page_decoder.h"

#include <string_view>

#include "os/locale_text.h"
#include "os/windows/code_pages.h"
#include "os/windows/wide_path.h"

namespace kelvane::os {

namespace windows {

// Gives 0 for a name it does not know. Aliases are compared first, in ASCII upper case, so that
// WINDOWS-31J is matched before the numeric rule below would reject its "J".
unsigned CodePageNumber(const std::string& raw) {
    std::string name;
    for (char c : raw) name += (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    if (name == "UTF-8" || name == "UTF8") return CP_UTF8;
    if (name == "UTF-16LE" || name == "UTF-16") return 1200;
    if (name == "UTF-16BE") return 1201;
    if (name == "ASCII" || name == "US-ASCII" || name == "ANSI_X3.4-1968") return 20127;
    if (name == "SHIFT_JIS" || name == "SJIS" || name == "WINDOWS-31J") return 932;
    if (name == "EUC-JP") return 20932;
    if (name == "EUC-KR") return 51949;
    if (name == "ISO-2022-JP") return 50220;
    if (name == "GB18030") return 54936;
    if (name == "KOI8-R") return 20866;
    if (name == "KOI8-U") return 21866;
    if (name == "MACINTOSH") return 10000;
    if (name.rfind("ISO-8859-", 0) == 0) {
        const int part = std::atoi(name.c_str() + 9);
        // ISO-8859-15 becomes 28590 + 15 = 28605. Whether the system has that page is not asked
        // here.
        return part >= 1 && part <= 16 ? unsigned(28590 + part) : 0;
    }
    // The length of the prefix before the number: "CP1252" gives 2 and "WINDOWS-1252" gives 8,
    // both ending as 1252.
    std::size_t digits = name.rfind("WINDOWS-", 0) == 0 ? 8 : name.rfind("CP", 0) == 0 ? 2 : 0;
    if (digits == 0 || digits >= name.size()) return 0;
    for (std::size_t i = digits; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return 0;
    const unsigned number = unsigned(std::atoi(name.c_str() + digits));
    // 1200 and 1201 skip the system's check because ToWide and FromWide convert them without it.
    return number == 1200 || number == 1201 || ::IsValidCodePage(number) ? number : 0;
}

// Malformed input still yields text as far as it can be decoded; valid tells the caller that it
// was not clean.
std::wstring ToWide(std::string_view bytes, unsigned codePage, bool& valid) {
    valid = true;
    if (bytes.empty()) return {};
    if (codePage == 1200 || codePage == 1201) {
        std::wstring out(bytes.size() / 2, L'\0');
        for (std::size_t i = 0; i < out.size(); ++i) {
            // The comparison adds 1 for the page whose wanted byte comes second. Bytes 30 42 (hex)
            // in page 1201 give lo 42 and hi 30, so the unit is 3042.
            const auto lo = uint8_t(bytes[2 * i + (codePage == 1201)]);
            const auto hi = uint8_t(bytes[2 * i + (codePage == 1200)]);
            out[i] = wchar_t(lo | (hi << 8));
        }
        // An odd last byte is left out of the text: three bytes give one unit and valid false.
        valid = bytes.size() % 2 == 0;
        return out;
    }
    const int n = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(),
                                        int(bytes.size()), nullptr, 0);
    if (n <= 0) {
        valid = false;
        // The strict call failed, so the text is measured and converted again without the strict
        // flag.
        const int m =
            ::MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()), nullptr, 0);
        std::wstring out(std::size_t(m > 0 ? m : 0), L'\0');
        if (m > 0)
            ::MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()), out.data(), m);
        return out;
    }
    std::wstring out(std::size_t(n), L'\0');
    ::MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()), out.data(), n);
    return out;
}

std::string FromWide(std::wstring_view text, unsigned codePage) {
    if (text.empty()) return {};
    if (codePage == 1200 || codePage == 1201) {
        std::string out(text.size() * 2, '\0');
        for (std::size_t i = 0; i < text.size(); ++i) {
            out[2 * i + (codePage == 1201)] = char(text[i] & 0xFF);
            out[2 * i + (codePage == 1200)] = char(text[i] >> 8);
        }
        return out;
    }
    // For these pages WideCharToMultiByte takes neither the best-fit flag nor a default character
    // and would fail with them. Elsewhere a character the page lacks becomes "?" and not a
    // look-alike.
    const bool utf = codePage == CP_UTF8 || codePage == 54936 || codePage == 50220;
    const DWORD flags = utf ? 0 : WC_NO_BEST_FIT_CHARS;
    const char* unknown = utf ? nullptr : "?";
    const int n = ::WideCharToMultiByte(codePage, flags, text.data(), int(text.size()), nullptr, 0,
                                        unknown, nullptr);
    std::string out(std::size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        ::WideCharToMultiByte(codePage, flags, text.data(), int(text.size()), out.data(), n,
                              unknown, nullptr);
    return out;
}

}  // namespace windows

// False with out empty means the page is not supported; false after a conversion means the bytes
// were malformed, and out holds what could be decoded.
bool IconvCodePageDecoder::Decode(std::span<const uint8_t> bytes, uint16_t codePage,
                                  std::string& out) const {
    out.clear();
    if (codePage != 1200 && codePage != 1201 && codePage != CP_UTF8 && !::IsValidCodePage(codePage))
        return false;
    bool valid = true;
    const std::wstring wide =
        windows::ToWide(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                        codePage, valid);
    out = windows::Narrow(wide);
    return valid;
}

const text::CodePageDecoder& SystemCodePageDecoder() {
    // Built once at the first call, even with several threads calling, and shared by all callers.
    static const IconvCodePageDecoder decoder;
    return decoder;
}

}  // namespace kelvane::os
