/*
 * Finds the volume that holds a path and reports its root, file system name and serial number.
 * Only a failure to find the root is an error.
 */
#include "os/mount.h"

#include "os/windows/file_handles.h"
#include "os/windows/wide_path.h"

namespace kelvane::os {

// The volume's root ("C:\", "\\server\share\", a mounted folder) as the
// mount point; the file system's name as its type.
Result<MountInfo> FindMount(const std::string& path) {
    const std::wstring wide = windows::LongPath(path);
    wchar_t root[MAX_PATH + 8];
    if (!::GetVolumePathNameW(wide.c_str(), root, MAX_PATH + 8)) return windows::LastWin32Error();
    MountInfo info;
    std::wstring r = root;
    // The longer prefix is tested first because "\\?\" matches it too: "\\?\UNC\srv\data\" becomes
    // "\\srv\data\", while "\\?\C:\" becomes "C:\".
    if (r.rfind(L"\\\\?\\UNC\\", 0) == 0)
        r = L"\\\\" + r.substr(8);
    else if (r.rfind(L"\\\\?\\", 0) == 0)
        r = r.substr(4);
    if (r.empty() || r.back() != L'\\') r += L'\\';
    info.mountPoint = windows::Narrow(r);
    info.source = info.mountPoint;
    wchar_t fsName[MAX_PATH + 1] = {};
    // The volume calls get the root as Windows returned it, not the shortened form. If one fails,
    // its field keeps its initial value.
    if (::GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, nullptr, fsName, MAX_PATH + 1))
        info.fsType = windows::Narrow(fsName);
    DWORD serial = 0;
    if (::GetVolumeInformationW(root, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0))
        info.device = serial;
    return info;
}

std::string MountPointOf(const std::string& path) {
    auto mount = FindMount(path);
    return mount ? mount->mountPoint : std::string();
}

}  // namespace kelvane::os
