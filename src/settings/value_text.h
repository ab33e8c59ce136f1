#pragma once
// The text forms of stored numbers and Booleans.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/list_options.h"

namespace kelvane {

// "True" / "False" in any letter case, or a decimal number (0 is False, any
// other True), blanks around allowed; nothing else converts.
std::optional<bool> ParseBooleanText(std::string_view text);
// A decimal whole number in the 32-bit range, optional sign, blanks around
// allowed; nothing else converts.
std::optional<int32_t> ParseIntegerText(std::string_view text);

// A stored ListEncoding; missing or unknown text is the system code page.
ListTextEncoding ReadListEncoding(std::string_view text);

inline const char* BooleanText(bool value) { return value ? "True" : "False"; }

}  // namespace kelvane
