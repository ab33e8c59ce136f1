#pragma once
// The mounted volume that holds a path.
#include <cstdint>
#include <string>

#include "core/result.h"

namespace kelvane::os {

struct MountInfo {
    std::string mountPoint;  // absolute, ends in "/"
    std::string source;      // the mounted device or source ("/dev/sda1", "tmpfs", ...)
    std::string fsType;      // "ext4", "vfat", "ntfs3", ...
    uint64_t device = 0;     // (major << 32) | minor, as DirEntry::device
};

// The mount of the volume holding path (which must exist): the entry of
// /proc/self/mountinfo with the device of path whose mount point is the
// longest prefix of the path's real form. Without /proc, the mount point is
// found by walking up while the device stays the same, and source and fsType
// are empty.
Result<MountInfo> FindMount(const std::string& path);

// Just the mount point ("/" ending), or empty when path does not exist.
std::string MountPointOf(const std::string& path);

}  // namespace kelvane::os
