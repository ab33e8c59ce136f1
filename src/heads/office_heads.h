#pragma once
// Office document heads.
#include <string>

#include "heads/head_context.h"

namespace kelvane {

// The value of an Office head for the entry: builds the row's property set
// when the head is the first of ctx.officeHeads.
std::string OfficeHeadValue(int selector, const char* key, const EntryContext& ctx);

}  // namespace kelvane
