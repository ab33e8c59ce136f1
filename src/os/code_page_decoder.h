#pragma once
// The system's conversion tables (iconv) behind text::CodePageDecoder, for
// the readers of file formats.
#include "text/code_page_decoder.h"

namespace kelvane::os {

// Knows the Windows code pages that iconv has tables for (the ANSI, OEM,
// Mac, ISO-8859, KOI8, EUC and GB ones, UTF-16 and UTF-8); any other code
// page is unknown. Stateless and thread-safe.
class IconvCodePageDecoder final : public text::CodePageDecoder {
public:
    bool Decode(std::span<const uint8_t> bytes, uint16_t codePage, std::string& out) const override;
};

// One decoder for the whole program.
const text::CodePageDecoder& SystemCodePageDecoder();

}  // namespace kelvane::os
