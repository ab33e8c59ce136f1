/*
 * Decodes bytes of a numbered Windows code page into UTF-8. The number is first mapped to an
 * encoding name, and a page without one is refused before any conversion; ConvertEncoding then
 * does the work and reports success through a flag. Callers share one decoder object, reached
 * through the text::CodePageDecoder interface.
 */
#include "os/code_page_decoder.h"

#include <string_view>

#include "os/locale_text.h"

namespace kelvane::os {
namespace {

// The iconv name of a Windows code page; nullptr when iconv has none.
const char* IconvName(uint16_t codePage) {
    switch (codePage) {
        case 20127:
            return "ASCII";
        case 10000:
            return "MACINTOSH";
        case 10007:
            return "MAC-CYRILLIC";
        case 10029:
            return "MAC-CENTRALEUROPE";
        case 20866:
            return "KOI8-R";
        case 21866:
            return "KOI8-U";
        case 50220:
            return "ISO-2022-JP";
        case 51932:
            return "EUC-JP";
        case 51949:
            return "EUC-KR";
        case 54936:
            return "GB18030";
        case 1200:
            return "UTF-16LE";
        case 1201:
            return "UTF-16BE";
        case 65001:
            return "UTF-8";
        case 437:
            return "CP437";
        case 850:
            return "CP850";
        case 852:
            return "CP852";
        case 866:
            return "CP866";
        case 874:
            return "CP874";
        case 932:
            return "CP932";
        case 936:
            return "CP936";
        case 949:
            return "CP949";
        case 950:
            return "CP950";
        case 1250:
            return "CP1250";
        case 1251:
            return "CP1251";
        case 1252:
            return "CP1252";
        case 1253:
            return "CP1253";
        case 1254:
            return "CP1254";
        case 1255:
            return "CP1255";
        case 1256:
            return "CP1256";
        case 1257:
            return "CP1257";
        case 1258:
            return "CP1258";
        // Not the final answer: a number without its own case still goes through the ISO 8859
        // range below.
        default:
            break;
    }
    // The offset from 28591 is the table index: 28605 gives 14, "ISO-8859-15". 28602 would be part
    // 12, which does not exist; its nullptr slot keeps the later indexes in step.
    if (codePage >= 28591 && codePage <= 28606 && codePage != 28602) {
        static const char* const iso[] = {
            "ISO-8859-1",  "ISO-8859-2",  "ISO-8859-3",  "ISO-8859-4",  "ISO-8859-5",  "ISO-8859-6",
            "ISO-8859-7",  "ISO-8859-8",  "ISO-8859-9",  "ISO-8859-10", "ISO-8859-11", nullptr,
            "ISO-8859-13", "ISO-8859-14", "ISO-8859-15", "ISO-8859-16"};
        return iso[codePage - 28591];
    }
    return nullptr;
}

}  // namespace

bool IconvCodePageDecoder::Decode(std::span<const uint8_t> bytes, uint16_t codePage,
                                  std::string& out) const {
    // Cleared first, so an unknown page leaves out empty, not holding the caller's earlier text.
    out.clear();
    const char* name = IconvName(codePage);
    if (!name) return false;
    bool ok = false;
    // out takes whatever the conversion returned even when ok is false, so callers must go by the
    // return value.
    out =
        ConvertEncoding(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                        name, "UTF-8", &ok);
    return ok;
}

const text::CodePageDecoder& SystemCodePageDecoder() {
    // Built once on the first call, even with several threads calling, and kept until the program
    // exits.
    static const IconvCodePageDecoder decoder;
    return decoder;
}

}  // namespace kelvane::os
