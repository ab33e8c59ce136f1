/*
 * Writes the new bytes to a temporary file beside the target and then moves it over the target, so
 * a failed write leaves the old content in place. CanReplaceFile judges from file attributes alone
 * whether a replacement looks possible, and creates nothing.
 */
#include "os/atomic_replace.h"

#include <atomic>

#include "os/file_operations.h"
#include "os/windows/file_handles.h"
#include "os/windows/wide_path.h"

namespace kelvane::os {

Result<void> ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                                   unsigned /*newFileMode*/) {
    const std::wstring target = windows::LongPath(path);
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    // A read-only target is refused before a temporary file is made.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return windows::ErrorFromCode(ERROR_ACCESS_DENIED);
    // With the process id, the counter keeps names apart between processes and between threads of
    // this one.
    static std::atomic<unsigned> serial{0};
    const std::string temporary = path + ".tmp" + std::to_string(::GetCurrentProcessId()) + "-" +
                                  std::to_string(serial.fetch_add(1));
    {
        // CREATE_NEW fails when the name is taken, and that file is left alone: this call did not
        // make it.
        auto file = windows::OpenHandle(temporary, GENERIC_WRITE, CREATE_NEW, 0);
        if (!file) return file.error();
        auto written = file->WriteAll(bytes.data(), bytes.size());
        auto closed = written ? file->CloseReporting() : Result<void>();
        if (!written || !closed) {
            ::DeleteFileW(windows::LongPath(temporary).c_str());
            return written ? closed : written;
        }
    }
    if (!::MoveFileExW(windows::LongPath(temporary).c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // Taken before DeleteFileW, which can change the thread's last error.
        Error error = windows::LastWin32Error();
        ::DeleteFileW(windows::LongPath(temporary).c_str());
        return error;
    }
    return {};
}

bool CanReplaceFile(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(windows::LongPath(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return !(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY));
    std::string folder = ParentFolder(path);
    // A bare name has no folder part, so the current folder is checked.
    if (folder.empty()) folder = ".";
    const DWORD f = ::GetFileAttributesW(windows::LongPath(folder).c_str());
    return f != INVALID_FILE_ATTRIBUTES && (f & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace kelvane::os
