#include "heads/shortcut_heads.h"

namespace kelvane {

// FIXME: filled in by the shortcut heads.
std::string ShortcutHeadValue(int, const char*, const EntryContext&) { return {}; }

}  // namespace kelvane
