#include "heads/security_heads.h"

namespace kelvane {

// FIXME: filled in by the security heads.
std::string SecurityHeadValue(int, const char*, const EntryContext&) { return {}; }

}  // namespace kelvane
