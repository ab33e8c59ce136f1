#include "heads/type_volume_heads.h"

namespace kelvane {

// FIXME: filled in by the file type and volume heads.
std::string TypeVolumeHeadValue(int, const char*, const EntryContext&) { return {}; }
void ComputeVolumeRunValues(RunValues&) {}

}  // namespace kelvane
