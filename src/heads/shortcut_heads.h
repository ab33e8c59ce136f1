#pragma once
// Shortcut heads.
#include <string>

#include "heads/head_context.h"

namespace kelvane {

// selector 0 target, 1 arguments, 2 description, 3 hot key, 4 window style,
// 5 working folder, 6 icon location.
std::string ShortcutHeadValue(int selector, const char* key, const EntryContext& ctx);

}  // namespace kelvane
