#pragma once
// File type and volume heads.
#include <string>

#include "heads/head_context.h"

namespace kelvane {

enum TypeVolumeHead { kHeadFileType, kHeadVolumeName, kHeadVolumeSerial };
std::string TypeVolumeHeadValue(int selector, const char* key, const EntryContext& ctx);
// Fills volumeName and volumeSerial of run from run.baseFolder and run.rootPath.
void ComputeVolumeRunValues(RunValues& run);

}  // namespace kelvane
