#pragma once
// Code points of UTF-8 text for the matching of names and patterns.
#include <string>
#include <string_view>

namespace kelvane::platform {

// The code points of utf8 into out (cleared first; its capacity is reused).
// A byte that does not start a valid sequence stands for itself (as 0xDC00 +
// byte), so a name that is not UTF-8 still takes part in a match.
void DecodeLenient(std::string_view utf8, std::u32string& out);

}  // namespace kelvane::platform
