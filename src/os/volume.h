#pragma once
// Facts about the volume that holds a path: allocation unit, label, serial.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace kelvane::os {

// The file system's allocation unit in bytes (statvfs), for sizes on disk.
Result<uint32_t> ClusterSize(const std::string& path);

struct VolumeInfo {
    std::string label;   // empty when the volume has none or it is unknown
    std::string serial;  // upper-case hexadecimal without leading zeros; empty when unknown
};

// The label and serial of the block device that holds mountPoint (a mount
// point, with or without the final "/"), from the udev links under
// devDisk/by-label and devDisk/by-uuid.
VolumeInfo QueryVolume(const std::string& mountPoint, const std::string& devDisk = "/dev/disk");

// A udev link name ("My\x20Disk") as the label it stands for.
std::string DecodeUdevName(std::string_view name);
// The 32-bit volume serial of a file-system UUID as udev shows it: the FAT
// or exFAT volume id ("0012-ABCD"), the low half of the NTFS serial (16
// digits), or else the first 32 bits of the UUID. Upper case without leading
// zeros; empty when the text is no UUID.
std::string SerialFromUuid(std::string_view uuid);

}  // namespace kelvane::os
