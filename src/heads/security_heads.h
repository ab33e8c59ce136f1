#pragma once
// Security heads.
#include <string>

#include "heads/head_context.h"

namespace kelvane {

// selector 0: owner, 1: primary group.
std::string SecurityHeadValue(int selector, const char* key, const EntryContext& ctx);

}  // namespace kelvane
