#include "heads/type_volume_heads.h"

#include "os/mime_types.h"
#include "os/volume.h"

namespace kelvane {

std::string GetFileTypeName(const os::DirEntry& entry, std::string_view fullPath) {
    return os::FileTypeDescription(entry.name, entry.mode, entry.IsDirectory(), fullPath);
}

std::string TypeVolumeHeadValue(int selector, const char*, const EntryContext& ctx) {
    switch (selector) {
        case kHeadFileType:
            return GetFileTypeName(ctx.entry, ctx.fullPath);
        case kHeadVolumeName:
            return ctx.run.volumeName;
        case kHeadVolumeSerial:
            return ctx.run.volumeSerial;
        default:
            return {};
    }
}

std::string GetVolumeName(const std::string& rootPath, std::string& serial) {
    os::VolumeInfo info = os::QueryVolume(rootPath);
    serial = info.serial;
    return info.label;
}

void ComputeVolumeRunValues(RunValues& run) {
    run.volumeName = GetVolumeName(run.rootPath, run.volumeSerial);
}

}  // namespace kelvane
