#include "heads/name_heads.h"

namespace kelvane {

// FIXME: filled in by the name and path heads.
std::string NameHeadValue(int, const char*, const EntryContext&) { return {}; }
void ComputePathRunValues(RunValues&) {}

}  // namespace kelvane
