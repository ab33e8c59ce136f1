/*
 * Answers questions about the volume a path lies on: its cluster size, label and serial number.
 * Both queries first reduce the path to the volume's root with RootOf, whose empty result means
 * that no root was found.
 */
#include "os/volume.h"

#include <cstdio>

#include "os/windows/wide_path.h"

namespace kelvane::os {
namespace {

std::wstring RootOf(const std::string& path) {
    const std::wstring wide = windows::LongPath(path);
    wchar_t root[MAX_PATH + 8];
    if (!::GetVolumePathNameW(wide.c_str(), root, MAX_PATH + 8)) return {};
    return root;
}

}  // namespace

Result<uint32_t> ClusterSize(const std::string& path) {
    const std::wstring root = RootOf(path);
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, free = 0, total = 0;
    if (root.empty() ||
        !::GetDiskFreeSpaceW(root.c_str(), &sectorsPerCluster, &bytesPerSector, &free, &total))
        return windows::LastWin32Error();
    // For example, 8 sectors of 512 bytes give a cluster of 4096 bytes.
    return uint32_t(sectorsPerCluster * bytesPerSector);
}

VolumeInfo QueryVolume(const std::string& mountPoint, const std::string& /*devDisk*/) {
    VolumeInfo info;
    const std::wstring root = RootOf(mountPoint);
    wchar_t label[MAX_PATH + 1] = {};
    DWORD serial = 0;
    // A failure is not reported: the caller gets the VolumeInfo as it was constructed.
    if (root.empty() || !::GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, &serial,
                                                 nullptr, nullptr, nullptr, 0))
        return info;
    info.label = windows::Narrow(label);
    char hex[12];
    // Upper-case hex without leading zeros, so 0x0A1B2C3D becomes "A1B2C3D"; 32 bits need at most
    // 8 digits.
    std::snprintf(hex, sizeof hex, "%lX", static_cast<unsigned long>(serial));
    info.serial = hex;
    return info;
}

}  // namespace kelvane::os
