/*
 * Builds a file's identity from one statx result: device, inode, size, modification time and
 * change time. One Identify looks a name up in an open folder, the other asks about a descriptor
 * already open, and both end in IdentityAt. A failure comes back as nullopt without its reason.
 */
#include "os/file_identity.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include "os/file_reader.h"
#include "os/linux/link_target.h"
#include "os/locale_text.h"

namespace kelvane::os {

namespace {

// statx of name in folder (with AT_EMPTY_PATH and "": of folder itself).
std::optional<FileIdentity> IdentityAt(int folder, const char* name, int flags) {
    constexpr unsigned kNeeded = STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_CTIME;
    struct statx st {};
    if (::statx(folder, name, flags | AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kNeeded, &st) != 0)
        return std::nullopt;
    // statx can succeed and still leave out fields the file system cannot give, so the mask is
    // checked before they are used. A symbolic link ends here too, as it was not followed.
    if ((st.stx_mask & kNeeded) != kNeeded || !S_ISREG(st.stx_mode)) return std::nullopt;
    const auto modified = NanosecondsSince1970(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec);
    const auto changed = NanosecondsSince1970(st.stx_ctime.tv_sec, st.stx_ctime.tv_nsec);
    if (!modified || !changed) return std::nullopt;
    return FileIdentity{DeviceOf(st), st.stx_ino, st.stx_size, *modified, *changed};
}

}  // namespace

std::optional<FileIdentity> FileFolder::Identify(const std::string& name) const {
    if (!m_folder.IsOpen()) return std::nullopt;
    const SystemPath systemName(name);
    return IdentityAt(m_folder.Get(), systemName.c_str(), 0);
}

std::optional<FileIdentity> FileReader::Identify() const {
    if (!m_file.IsOpen()) return std::nullopt;
    return IdentityAt(m_file.Get(), "", AT_EMPTY_PATH);
}

int64_t WallClockNs() {
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace kelvane::os
