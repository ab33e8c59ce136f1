/*
 * Carries out the Descriptor operations with Win32 calls on the handle behind a C runtime
 * descriptor number, m_fd. Opening goes through OpenHandle or OpenFolderHandle, and the functions
 * for regular files then pass the result to KeepRegular, which judges what was really opened. To
 * open a name inside a folder, the folder's handle is asked for its path and the joined path is
 * opened. A negative m_fd means nothing is open, and both closing functions leave it at -1.
 */
#include "os/descriptor.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <utility>

#include "os/windows/file_handles.h"
#include "os/windows/wide_path.h"

namespace kelvane::os {

using windows::HandleOf;

void Descriptor::Close() {
    // _close also closes the handle beneath, so the handle must not be closed separately.
    if (m_fd >= 0) ::_close(m_fd);
    m_fd = -1;
}

Result<void> Descriptor::CloseReporting() {
    // A descriptor that was never opened or is already closed counts as success.
    if (m_fd < 0) return {};
    // The CRT's close says nothing of a failed write-back: flush first.
    const HANDLE h = HandleOf(m_fd);
    // Only disk files are flushed; a pipe or console skips the call. FlushFileBuffers needs write
    // access, so a refusal for lack of it means there was nothing to write back.
    const bool flushed = ::GetFileType(h) != FILE_TYPE_DISK || ::FlushFileBuffers(h) ||
                         ::GetLastError() == ERROR_ACCESS_DENIED;  // opened for reading
    // Fetched before _close, which may overwrite the thread's last error.
    const DWORD code = flushed ? 0 : ::GetLastError();
    ::_close(std::exchange(m_fd, -1));
    if (code) return windows::ErrorFromCode(code);
    return {};
}

Result<Descriptor> Descriptor::Open(const std::string& path, int flags, unsigned /*mode*/) {
    const int access = flags & (_O_RDONLY | _O_WRONLY | _O_RDWR);
    DWORD desired = access == _O_WRONLY ? GENERIC_WRITE
                    : access == _O_RDWR ? GENERIC_READ | GENERIC_WRITE
                                        : GENERIC_READ;
    // With FILE_APPEND_DATA and no general write right, the system puts each write at the current
    // end of the file, even when others append too.
    if (flags & _O_APPEND) desired = FILE_APPEND_DATA | SYNCHRONIZE | FILE_READ_ATTRIBUTES;
    DWORD disposition = OPEN_EXISTING;
    // The combined flags are tested before _O_CREAT alone, which would otherwise catch them.
    // _O_CREAT with _O_TRUNC gives CREATE_ALWAYS, while _O_CREAT by itself gives OPEN_ALWAYS and
    // keeps existing content.
    if ((flags & _O_CREAT) && (flags & _O_EXCL))
        disposition = CREATE_NEW;
    else if ((flags & _O_CREAT) && (flags & _O_TRUNC))
        disposition = CREATE_ALWAYS;
    else if (flags & _O_CREAT)
        disposition = OPEN_ALWAYS;
    else if (flags & _O_TRUNC)
        disposition = TRUNCATE_EXISTING;
    return windows::OpenHandle(path, desired, disposition, FILE_FLAG_BACKUP_SEMANTICS);
}

Result<Descriptor> Descriptor::OpenRegularFile(const std::string& path, DescriptorStatus& status) {
    return KeepRegular(windows::OpenHandle(path, GENERIC_READ, OPEN_EXISTING, 0), status);
}

Result<Descriptor> Descriptor::OpenRegularFileIn(const std::string& name,
                                                 DescriptorStatus& status) const {
    // The path is taken from the open handle, so a folder renamed since it was opened is found
    // under its present name.
    auto folder = windows::PathOf(*this);
    if (!folder) return folder.error();
    return OpenRegularFile(folder.value() + "\\" + name, status);
}

Result<Descriptor> Descriptor::OpenFolder(const std::string& path) {
    return windows::OpenFolderHandle(path, false);
}

Result<Descriptor> Descriptor::OpenSubfolder(const std::string& name) const {
    auto folder = windows::PathOf(*this);
    if (!folder) return folder.error();
    return windows::OpenFolderHandle(folder.value() + "\\" + name, false);
}

Result<Descriptor> Descriptor::Duplicate() const {
    HANDLE copy = nullptr;
    // Both handles refer to one file object and share its position: a Read on one moves the other.
    // ReadAt brings its own offset.
    if (!::DuplicateHandle(::GetCurrentProcess(), HandleOf(m_fd), ::GetCurrentProcess(), &copy, 0,
                           FALSE, DUPLICATE_SAME_ACCESS))
        return windows::LastWin32Error();
    const int fd = windows::DescriptorOf(copy);
    if (fd < 0) return ErrorFromNumber(EMFILE);
    return Descriptor(fd);
}

Result<DescriptorStatus> Descriptor::Status() const { return windows::StatusOf(HandleOf(m_fd)); }

Result<void> Descriptor::ClearNonBlocking() const { return {}; }

void Descriptor::AdviseSequential() const {}

Result<std::size_t> Descriptor::Read(void* buffer, std::size_t n) const {
    DWORD got = 0;
    // ReadFile takes a 32-bit count. Without the cap a request of 0x100000000 bytes would be cast
    // to 0 and look like the end of the file. Callers of Read must therefore expect fewer bytes
    // than they asked for.
    const DWORD ask = n > 0x40000000 ? 0x40000000 : DWORD(n);
    if (!::ReadFile(HandleOf(m_fd), buffer, ask, &got, nullptr)) {
        // A pipe whose writer has closed its end reports a broken pipe; that is the normal end of
        // input, returned as 0 bytes.
        if (::GetLastError() == ERROR_BROKEN_PIPE || ::GetLastError() == ERROR_HANDLE_EOF)
            return std::size_t(0);
        return windows::LastWin32Error();
    }
    return std::size_t(got);
}

// Loops until n bytes are read or the file ends, so a result below n means the end was reached. An
// error discards the count of what was read before it.
Result<std::size_t> Descriptor::ReadAt(uint64_t offset, void* buffer, std::size_t n) const {
    std::size_t total = 0;
    auto* at = static_cast<char*>(buffer);
    while (total < n) {
        OVERLAPPED where{};
        // The offset travels as two 32-bit halves: 0x180000000 becomes Offset 0x80000000 and
        // OffsetHigh 1.
        const uint64_t o = offset + total;
        where.Offset = DWORD(o);
        where.OffsetHigh = DWORD(o >> 32);
        const std::size_t left = n - total;
        const DWORD ask = left > 0x40000000 ? 0x40000000 : DWORD(left);
        DWORD got = 0;
        if (!::ReadFile(HandleOf(m_fd), at + total, ask, &got, &where)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) break;
            return windows::LastWin32Error();
        }
        if (got == 0) break;
        total += got;
    }
    return total;
}

Result<void> Descriptor::WriteAll(const void* data, std::size_t n) const {
    auto* at = static_cast<const char*>(data);
    while (n > 0) {
        const DWORD ask = n > 0x40000000 ? 0x40000000 : DWORD(n);
        DWORD wrote = 0;
        if (!::WriteFile(HandleOf(m_fd), at, ask, &wrote, nullptr))
            return windows::LastWin32Error();
        // A call may take less than it was given, so the pointer and the remainder move by what
        // was written.
        at += wrote;
        n -= wrote;
    }
    return {};
}

Result<Descriptor> Descriptor::KeepRegular(Result<Descriptor> opened, DescriptorStatus& status) {
    if (!opened) return opened.error();
    auto st = opened->Status();
    if (!st) return st.error();
    if ((st->mode & _S_IFMT) != _S_IFREG) return windows::ErrorFromCode(ERROR_ACCESS_DENIED);
    // Set only once all checks have passed; on failure the caller's status keeps its old value.
    status = st.value();
    return opened;
}

}  // namespace kelvane::os
