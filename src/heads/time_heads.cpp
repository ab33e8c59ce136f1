#include "heads/time_heads.h"

namespace kelvane {

// FIXME: filled in by the time, attribute, type and volume heads.
std::string TimeHeadValue(int, const char*, const EntryContext&) { return {}; }
void ComputeVolumeRunValues(RunValues&) {}

}  // namespace kelvane
