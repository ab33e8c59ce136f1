/*
 * Holds a flock on a folder, shared or exclusive. Acquire waits for the lock, then checks that the
 * path still leads to the locked folder before passing the descriptor to the FolderLock, whose
 * Release unlocks and closes it.
 */
#include "os/folder_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <utility>

#include "os/descriptor.h"
#include "os/locale_text.h"
#include "os/system_error.h"

namespace kelvane::os {

void FolderLock::Release() {
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
        // Makes a second Release do nothing, rather than close a number since reused.
        m_fd = -1;
    }
}

Result<FolderLock> FolderLock::Acquire(const std::string& folder, Kind kind) {
    for (;;) {
        auto opened = Descriptor::OpenFolder(folder);
        if (!opened) return opened.error();
        Descriptor& held = opened.value();
        int rc;
        do rc = ::flock(held.Get(), kind == Kind::Exclusive ? LOCK_EX : LOCK_SH);
        while (rc != 0 && errno == EINTR);
        if (rc != 0) return LastError();
        // The folder may have been removed (and made again) while we waited.
        auto heldStatus = held.Status();
        struct stat now;
        if (heldStatus && ::stat(SystemPath(folder).c_str(), &now) == 0 &&
            heldStatus->device == now.st_dev && heldStatus->inode == now.st_ino)
            return FolderLock(held.Release());
        // This lock is on a folder the path no longer names; drop it and start over, unless the
        // path cannot be reached.
        held.Close();
        if (::stat(SystemPath(folder).c_str(), &now) != 0) return LastError();
    }
}

}  // namespace kelvane::os
