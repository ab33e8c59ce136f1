#pragma once
// Version resource heads.
#include <string>

#include "heads/head_context.h"

namespace kelvane {

// selector 0: the string named key; 1: the language; 2..4: fixed fields 0..2
// (flags, OS, type).
std::string VersionHeadValue(int selector, const char* key, const EntryContext& ctx);
// Empties the version-string cache (start of a run).
void ClearVersionCache();

}  // namespace kelvane
