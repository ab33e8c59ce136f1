/*
 * Gives the file type and volume texts of a row. The type is worked out for each entry, but the
 * volume texts are only copied from ctx.run, so ComputeVolumeRunValues has to fill them before
 * rows ask.
 */
#include "heads/type_volume_heads.h"

#include "heads/row_caches.h"
#include "os/mime_types.h"
#include "os/volume.h"

namespace kelvane {

std::string GetFileTypeName(const os::DirEntry& entry, std::string_view fullPath,
                            os::TypeDescriptions& descriptions) {
    return os::FileTypeDescription(entry.name, entry.mode, entry.IsDirectory(), fullPath,
                                   descriptions);
}

std::string TypeVolumeHeadValue(TypeVolumeHead head, const EntryContext& ctx) {
    switch (head) {
        case TypeVolumeHead::FileType:
            return GetFileTypeName(ctx.entry, ctx.fullPath, ctx.caches.typeDescriptions);
        case TypeVolumeHead::VolumeName:
            return ctx.run.volumeName;
        case TypeVolumeHead::VolumeSerial:
            return ctx.run.volumeSerial;
        default:
            return {};
    }
}

std::string GetVolumeName(const std::string& rootPath, std::string& serial) {
    // One query supplies both the label and the serial, so the two describe the same mount.
    os::VolumeInfo info = os::QueryVolume(rootPath);
    serial = info.serial;
    return info.label;
}

void ComputeVolumeRunValues(RunValues& run) {
    run.volumeName = GetVolumeName(run.rootPath, run.volumeSerial);
}

}  // namespace kelvane
