#pragma once
// Text in a Windows code page (932, 1251, ...) to UTF-8. The readers of file
// formats get a decoder from their caller: the conversion tables are the
// system's (src/os), and the readers stay free of it.
#include <cstdint>
#include <span>
#include <string>

namespace kelvane::text {

class CodePageDecoder {
public:
    virtual ~CodePageDecoder() = default;
    // Converts bytes in codePage into out (UTF-8). False when the bytes are
    // not valid in that code page (out then holds what converted, "?" for
    // each broken sequence) or the code page is unknown (out empty).
    virtual bool Decode(std::span<const uint8_t> bytes, uint16_t codePage,
                        std::string& out) const = 0;
};

}  // namespace kelvane::text
