#pragma once
// Time and attribute heads.
#include <cstdint>
#include <string>

#include "heads/head_context.h"

namespace kelvane {

enum TimeHead { kHeadCreated, kHeadModified, kHeadAccessed, kHeadAttributes };
std::string TimeHeadValue(int selector, const char* key, const EntryContext& ctx);
// Local time text of a time stamp (100 ns units since 1601 UTC).
std::string GetFileTimeText(uint64_t fileTime);
// The attribute letters of an attribute word.
std::string GetAttributesText(uint32_t attributes);

}  // namespace kelvane
