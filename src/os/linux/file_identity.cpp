#include "os/file_identity.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include "os/file_reader.h"
#include "os/linux/link_target.h"
#include "os/locale_text.h"

namespace kelvane::os {

std::optional<FileIdentity> FileFolder::Identify(const std::string& name) const {
    if (!m_folder.IsOpen()) return std::nullopt;
    const SystemPath systemName(name);
    struct statx st {};
    if (::statx(m_folder.Get(), systemName.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_CTIME, &st) != 0)
        return std::nullopt;
    constexpr unsigned kNeeded = STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_CTIME;
    if ((st.stx_mask & kNeeded) != kNeeded || !S_ISREG(st.stx_mode)) return std::nullopt;
    const auto ns = [](const statx_timestamp& t) {
        return int64_t(t.tv_sec) * 1'000'000'000 + int64_t(t.tv_nsec);
    };
    FileIdentity id;
    id.device = DeviceOf(st);
    id.inode = st.stx_ino;
    id.size = st.stx_size;
    id.modifiedNs = ns(st.stx_mtime);
    id.changedNs = ns(st.stx_ctime);
    return id;
}

int64_t WallClockNs() {
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace kelvane::os
