#include "heads/time_heads.h"

namespace kelvane {

// FIXME: filled in by the time and attribute heads.
std::string TimeHeadValue(int, const char*, const EntryContext&) { return {}; }
std::string GetFileTimeText(uint64_t) { return {}; }
std::string GetAttributesText(uint32_t) { return {}; }

}  // namespace kelvane
