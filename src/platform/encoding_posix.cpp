/*
 * Reports UTF-8 as the system code page and passes text to and from it as unchanged copies, so
 * file names that are not valid UTF-8 keep their bytes.
 */
#include "platform/encoding.h"

namespace kelvane::platform {

// FIXME: the encoding layer lands with the platform time work.
const std::string& SystemCodePage() {
    // A local static is initialized once, even with several threads, and keeps the returned
    // reference valid.
    static const std::string utf8 = "UTF-8";
    return utf8;
}
bool SystemCodePageIsUtf8() { return true; }
std::string ToSystemCodePage(std::string_view utf8) { return std::string(utf8); }
std::string FromSystemCodePage(std::string_view bytes) { return std::string(bytes); }
std::string ConvertEncoding(std::string_view text, const char*, const char*, bool* ok) {
    if (ok) *ok = true;
    return std::string(text);
}
std::u32string Utf8ToUtf32(std::string_view) { return {}; }
std::string Utf32ToUtf8(std::u32string_view) { return {}; }
std::string ToLowerText(std::string_view utf8) { return std::string(utf8); }
std::string ToUpperText(std::string_view utf8) { return std::string(utf8); }

}  // namespace kelvane::platform
