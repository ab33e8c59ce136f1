#pragma once
// File type and volume heads.
#include <string>
#include <string_view>

#include "heads/head_context.h"
#include "os/mime_types.h"

namespace kelvane {

enum class TypeVolumeHead { FileType, VolumeName, VolumeSerial };
std::string TypeVolumeHeadValue(TypeVolumeHead head, const EntryContext& ctx);
// The type name of an entry: its MIME type's description in the user's
// language, chosen by the name, and by the first bytes of the file at
// fullPath where the name leaves it open; a directory gets the folder type's.
std::string GetFileTypeName(const os::DirEntry& entry, std::string_view fullPath,
                            os::TypeDescriptions& descriptions);
// The label of the volume mounted at rootPath, and its serial number text
// (upper-case hexadecimal without leading zeros); both empty when unknown.
std::string GetVolumeName(const std::string& rootPath, std::string& serial);
// Fills volumeName and volumeSerial of run from run.rootPath (the mount
// point of the base folder's volume); both stay empty when unknown.
void ComputeVolumeRunValues(RunValues& run);

}  // namespace kelvane
