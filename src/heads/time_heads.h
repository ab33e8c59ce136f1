#pragma once
// Time, attribute, type and volume heads.
#include <string>

#include "heads/head_context.h"

namespace kelvane {

enum TimeHead {
    kHeadCreated, kHeadModified, kHeadAccessed, kHeadAttributes, kHeadFileType,
    kHeadVolumeName, kHeadVolumeSerial
};
std::string TimeHeadValue(int selector, const char* key, const EntryContext& ctx);
// Fills volumeName and volumeSerial of run from run.baseFolder.
void ComputeVolumeRunValues(RunValues& run);

}  // namespace kelvane
