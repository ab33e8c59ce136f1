#pragma once
// Names of Windows language identifiers (LANGID), as a Japanese system
// gives them for a version resource's translation.
#include <cstdint>
#include <string>

namespace kelvane::text {

// The name of langId in Japanese (0x0411 "日本語", 0x0409 "英語 (米国)");
// a language whose sublanguage is neutral gives the bare language name;
// empty for an identifier the table does not know.
std::string LanguageName(uint16_t langId);

}  // namespace kelvane::text
