#include "heads/version_heads.h"

namespace kelvane {

// FIXME: filled in by the version resource heads.
std::string VersionHeadValue(int, const char*, const EntryContext&) { return {}; }
void ClearVersionCache() {}

}  // namespace kelvane
