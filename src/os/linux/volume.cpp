/*
 * Finds the label and serial of the volume behind a mount point, and the allocation unit of a
 * path. QueryVolume takes the device number and the mount's source, looks for a link to either
 * under by-label and by-uuid, undoes the escapes in the link's name and cuts the UUID down to a
 * serial. A label or serial that is not found stays empty, while ClusterSize returns an Error.
 */
#include "os/volume.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdio>
#include <optional>
#include <utility>

#include "core/ascii.h"
#include "os/folder_reader.h"
#include "os/locale_text.h"
#include "os/mount.h"
#include "os/system_error.h"

namespace kelvane::os {
namespace {

// More than eight digits are refused, as the shift would push the first ones out of the 32 bits.
std::optional<uint32_t> Hex32(std::string_view digits) {
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    uint32_t v = 0;
    for (char c : digits) {
        int d = HexDigitValue(c);
        if (d < 0) return std::nullopt;
        v = (v << 4) | uint32_t(d);
    }
    return v;
}

std::string RealPath(const std::string& path) {
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// The link under dir whose target is the device (by number, or else by path).
std::string LinkNameFor(const std::string& dir, dev_t device, const std::string& devicePath) {
    auto folder = FolderReader::Open(dir);
    FolderNames names;
    if (!folder || !folder->ReadNames(names)) return {};
    std::string found;
    for (std::size_t i = 0; i < names.Count(); ++i) {
        if (names.IsDotEntry(i)) continue;
        const std::string name(names.SystemName(i));
        std::string link = dir + "/" + name;
        struct stat st;
        // stat follows the link, so st_rdev is the number of the device itself; a dangling link is
        // skipped.
        if (::stat(link.c_str(), &st) != 0) continue;
        // Without the check for empty, a link that RealPath cannot resolve would equal an unknown
        // devicePath.
        bool match = (S_ISBLK(st.st_mode) && st.st_rdev == device) ||
                     (!devicePath.empty() && RealPath(link) == devicePath);
        if (match) {
            found = name;
            break;
        }
    }
    return found;
}

}  // namespace

Result<uint32_t> ClusterSize(const std::string& path) {
    struct statvfs vfs;
    if (::statvfs(SystemPath(path).c_str(), &vfs) != 0) return LastError();
    unsigned long unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    // A unit past 32 bits is an error, since the cast below would cut it.
    if (unit == 0 || unit > 0xFFFFFFFFul) return Error{EINVAL, "no allocation unit"};
    return uint32_t(unit);
}

std::string DecodeUdevName(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // "My\x20Disk" becomes "My Disk"; an escape cut short by the end is copied as it stands.
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
            HexDigitValue(name[i + 2]) >= 0 && HexDigitValue(name[i + 3]) >= 0) {
            out += char(HexDigitValue(name[i + 2]) * 16 + HexDigitValue(name[i + 3]));
            i += 3;
        } else {
            out += name[i];
        }
    }
    return out;
}

// "1A2B-3C4D" gives "1A2B3C4D", and a long dashed UUID gives its first eight digits. Leading zeros
// are lost: "0012-3C4D" gives "123C4D".
std::string SerialFromUuid(std::string_view uuid) {
    std::optional<uint32_t> serial;
    if (uuid.size() == 9 && uuid[4] == '-') {
        auto hi = Hex32(uuid.substr(0, 4)), lo = Hex32(uuid.substr(5, 4));
        if (hi && lo) serial = (*hi << 16) | *lo;
    } else if (uuid.size() == 16) {
        // The upper half must be hex but is then dropped: "0123456789ABCDEF" gives "89ABCDEF".
        if (Hex32(uuid.substr(0, 8))) serial = Hex32(uuid.substr(8, 8));
    } else if (uuid.size() >= 8 && (uuid.size() == 8 || uuid[8] == '-')) {
        serial = Hex32(uuid.substr(0, 8));
    }
    if (!serial) return {};
    char text[9];
    std::snprintf(text, sizeof text, "%X", unsigned(*serial));
    return text;
}

VolumeInfo QueryVolume(const std::string& mountPoint, const std::string& devDisk) {
    VolumeInfo info;
    if (mountPoint.empty()) return info;
    struct stat st;
    if (::stat(SystemPath(mountPoint).c_str(), &st) != 0) return info;
    // File systems such as btrfs report a device number of their own; the
    // mount table still names the block device.
    auto mount = FindMount(mountPoint);
    std::string source = mount ? mount->source : std::string();
    // A source such as "tmpfs" is no path, and realpath would look for it in the current folder.
    std::string devicePath = source.rfind("/dev/", 0) == 0 ? RealPath(source) : std::string();
    info.label = DecodeUdevName(LinkNameFor(devDisk + "/by-label", st.st_dev, devicePath));
    info.serial =
        SerialFromUuid(DecodeUdevName(LinkNameFor(devDisk + "/by-uuid", st.st_dev, devicePath)));
    return info;
}

}  // namespace kelvane::os
