#include "os/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <utility>

#include "os/windows/file_handles.h"

namespace kelvane::os {
namespace {

// One byte far past the end of any list, locked by every run of ours for
// as long as it writes: a second writer is refused, while other programs
// still read the list (a lock on its bytes would keep them out).
Result<void> LockForThisWriter(HANDLE file) {
    OVERLAPPED pastTheEnd{};
    pastTheEnd.Offset = MAXDWORD;
    pastTheEnd.OffsetHigh = MAXDWORD >> 1;
    if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                     &pastTheEnd))
        return {};
    const DWORD code = ::GetLastError();
    if (code != ERROR_LOCK_VIOLATION) return windows::ErrorFromCode(code);
    return ListInUse(windows::ErrorFromCode(code));
}

}  // namespace

Result<void> OutputFile::Open(const std::string& path, OpenMode mode) {
    if (m_file.IsOpen()) (void)Close();
    m_path = path;
    if (path.empty()) return windows::ErrorFromCode(ERROR_PATH_NOT_FOUND);
    // Appending asks for FILE_APPEND_DATA and no write access: every write
    // lands at the end, also beside another program appending to the same
    // list (reading is what the lock asks for). A list is emptied only once
    // it is locked, never under another run.
    auto opened =
        mode == OpenMode::Append
            ? windows::OpenHandle(
                  path, FILE_APPEND_DATA | FILE_READ_DATA | SYNCHRONIZE | FILE_READ_ATTRIBUTES,
                  OPEN_ALWAYS, 0)
            : windows::OpenHandle(path, GENERIC_WRITE, OPEN_ALWAYS, 0);
    if (!opened) return Named(opened.error());
    auto status = opened->Status();
    if (!status) return Named(status.error());
    const uint32_t type = status->mode & _S_IFMT;
    if (type != _S_IFREG && type != _S_IFCHR) {
        Error error = windows::ErrorFromCode(ERROR_INVALID_PARAMETER);
        error.description = "not a regular file, a character device or a pipe";
        return Named(error);
    }
    uint64_t size = status->size;
    if (type == _S_IFREG) {
        const HANDLE file = windows::HandleOf(opened->Get());
        if (auto locked = LockForThisWriter(file); !locked) return Named(locked.error());
        if (mode == OpenMode::Replace && size != 0) {
            if (!::SetEndOfFile(file)) return Named(windows::LastWin32Error());
            size = 0;
        }
    }
    m_file = std::move(opened.value());
    m_atStart = type != _S_IFREG || size == 0;
    m_buffer.clear();
    m_buffer.reserve(m_capacity);
    return {};
}

}  // namespace kelvane::os
