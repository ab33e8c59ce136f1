/*
 * Finds the mounted volume that holds a path by matching the device number from stat against the
 * entries of /proc/self/mountinfo. FindMount resolves the path, reduces a file to its folder and
 * keeps the longest mount point of that device that contains the folder. When no entry fits, it
 * climbs the parent folders until the device changes. MountPointOf narrows the result to the mount
 * point and turns a failure into an empty string.
 */
#include "os/mount.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string_view>

#include "os/locale_text.h"
#include "os/system_error.h"

namespace kelvane::os {
namespace {

// mountinfo escapes blanks, tabs, newlines and backslashes as \ooo.
std::string Unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The first digit stops at 3 so that the value fits a byte (\377 is 255). A backslash
        // without three such digits after it is copied as it stands.
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' &&
            s[i + 2] >= '0' && s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
            // For \040 this gives 0 * 64 + 4 * 8 + 0 = 32, a blank.
            out.push_back(char((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

std::string WithSlash(std::string s) {
    if (s.empty() || s.back() != '/') s.push_back('/');
    return s;
}

// The closing slashes make whole components count: /mnt/a/ is no prefix of /mnt/ab/.
bool IsPrefixDir(const std::string& dir, const std::string& path) {
    // dir and path both end in "/".
    return path.compare(0, dir.size(), dir) == 0;
}

}  // namespace

Result<MountInfo> FindMount(const std::string& path) {
    if (path.empty()) return ErrorFromNumber(ENOENT);
    char real[PATH_MAX];
    if (!realpath(SystemPath(path).c_str(), real)) return LastError();
    struct stat st;
    if (stat(real, &st) != 0) return LastError();
    std::string target = std::string(real);
    if (!S_ISDIR(st.st_mode)) {
        // A file lives on the volume of its folder.
        auto slash = target.rfind('/');
        // A file directly under the root has its only slash at 0, where substr would leave an
        // empty string.
        target = slash == 0 ? std::string("/") : target.substr(0, slash);
    }
    target = WithSlash(target);
    // Packed as the mountinfo numbers are below, so the two compare as one value: 8:1 becomes
    // 0x800000001.
    const uint64_t dev = (uint64_t(major(st.st_dev)) << 32) | minor(st.st_dev);

    MountInfo best;
    best.device = dev;
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen("/proc/self/mountinfo", "re"), std::fclose);
    if (f) {
        // getline allocates this buffer and grows it as needed, so one free after the loop is
        // enough.
        char* line = nullptr;
        size_t cap = 0;
        while (getline(&line, &cap, f.get()) > 0) {
            // id parent major:minor root mountpoint options [optional...] - fstype source superopts
            std::istringstream in(line);
            std::string id, parent, mm, root, mountPoint;
            in >> id >> parent >> mm >> root >> mountPoint;
            unsigned ma = 0, mi = 0;
            if (std::sscanf(mm.c_str(), "%u:%u", &ma, &mi) != 2) continue;
            if (((uint64_t(ma) << 32) | mi) != dev) continue;
            std::string word, fsType, source;
            // The number of optional fields varies from line to line; only the lone "-" tells
            // where the type and source begin.
            while (in >> word && word != "-") {
            }
            in >> fsType >> source;
            std::string mp = WithSlash(Unescape(mountPoint));
            if (!IsPrefixDir(mp, target)) continue;
            // Several mounts of one device can contain the target, and the deepest one holds it:
            // for /srv/data/x/, /srv/data/ wins over /.
            if (mp.size() > best.mountPoint.size()) {
                best.mountPoint = mp;
                best.fsType = Unescape(fsType);
                best.source = Unescape(source);
            }
        }
        free(line);
    }
    if (!best.mountPoint.empty()) {
        best.mountPoint = NameFromSystem(best.mountPoint);
        return best;
    }

    // No usable mount table: go up while the device stays the same.
    std::string current = target;
    // Each round drops the last component and keeps the closing slash: /a/b/ becomes /a/. The file
    // system type and source stay empty on this way.
    while (current != "/") {
        std::string up = current.substr(0, current.size() - 1);
        up = up.substr(0, up.rfind('/') + 1);
        struct stat ust;
        if (stat(up.c_str(), &ust) != 0 || ust.st_dev != st.st_dev) break;
        current = up;
    }
    best.mountPoint = NameFromSystem(current);
    return best;
}

std::string MountPointOf(const std::string& path) {
    auto m = FindMount(path);
    return m ? m->mountPoint : std::string();
}

}  // namespace kelvane::os
