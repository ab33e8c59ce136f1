#pragma once
// Splits well-formed UTF-8 into its characters (one string each); false when
// the text is not well-formed, so a fuzz target can build patterns character
// by character.
#include <string>
#include <string_view>
#include <vector>

#include "text/utf8_text.h"

namespace kelvane::fuzz {

inline bool Utf8Pieces(std::string_view s, std::vector<std::string>& out) {
    out.clear();
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp;
        const std::size_t len = text::DecodeUtf8(s, i, cp);
        if (len == 0) return false;
        out.emplace_back(s.substr(i, len));
        i += len;
    }
    return true;
}

}  // namespace kelvane::fuzz
