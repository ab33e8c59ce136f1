#include "os/folder_lock.h"

#include <io.h>

#include "os/windows/file_handles.h"
#include "os/windows/wide_path.h"

namespace kelvane::os {

void FolderLock::Release() {
    if (m_fd >= 0) {
        OVERLAPPED all{};
        ::UnlockFileEx(windows::HandleOf(m_fd), 0, MAXDWORD, MAXDWORD, &all);
        ::_close(m_fd);
        m_fd = -1;
    }
}

// A folder cannot be locked on Windows, a file in it can: the lock is a
// byte range of "lock" inside the folder, which stays there.
Result<FolderLock> FolderLock::Acquire(const std::string& folder, Kind kind) {
    const DWORD a = ::GetFileAttributesW(windows::LongPath(folder).c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return windows::LastWin32Error();
    if (!(a & FILE_ATTRIBUTE_DIRECTORY)) return windows::ErrorFromCode(ERROR_DIRECTORY);
    auto file = windows::OpenHandle(folder + "\\lock", GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_HIDDEN);
    if (!file) file = windows::OpenHandle(folder + "\\lock", GENERIC_READ, OPEN_EXISTING, 0);
    if (!file) return file.error();
    OVERLAPPED all{};
    const DWORD flags = kind == Kind::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0;
    if (!::LockFileEx(windows::HandleOf(file->Get()), flags, 0, MAXDWORD, MAXDWORD, &all))
        return windows::LastWin32Error();
    return FolderLock(file->Release());
}

}  // namespace kelvane::os
