/*
 * Turns Win32 codes and C runtime error numbers into Error values that carry the number, a
 * readable text and a coarse cause. For Win32, LastWin32Error fetches the code and ErrorFromCode
 * takes the text from Windows and the cause from CauseOfCode.
 */
#include "os/system_error.h"

#include <cerrno>
#include <cstring>

#include "os/windows/wide_path.h"

namespace kelvane::os {
namespace {

// Sharing and lock violations count as Denied, just like missing rights; codes not listed become
// Other.
SystemCause CauseOfCode(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_DIRECTORY:
        case ERROR_NOT_READY:
            return SystemCause::NotFound;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_PRIVILEGE_NOT_HELD:
        case ERROR_CANT_ACCESS_FILE:
            return SystemCause::Denied;
        case ERROR_DELETE_PENDING:
        case ERROR_NETNAME_DELETED:
            return SystemCause::Gone;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
        case ERROR_TOO_MANY_OPEN_FILES:
        case ERROR_NO_SYSTEM_RESOURCES:
            return SystemCause::Resource;
        default:
            return SystemCause::Other;
    }
}

}  // namespace

Error ErrorFromNumber(int number) {
    char buf[256] = {};
    ::strerror_s(buf, sizeof buf, number);
    return Error{number, buf, ErrorKind::System, CauseOfNumber(number)};
}

Error LastError() { return windows::LastWin32Error(); }

namespace windows {

Error ErrorFromCode(DWORD code) {
    wchar_t* text = nullptr;
    // Windows allocates the buffer here and stores its address in text, hence the cast. It has to
    // be released with LocalFree, after the description is copied.
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string description = n ? Narrow(std::wstring_view(text, n)) : std::string();
    if (text) ::LocalFree(text);
    // System messages end in a full stop and a line break: "Access is denied.\r\n" becomes "Access
    // is denied".
    while (!description.empty() && (description.back() == '\n' || description.back() == '\r' ||
                                    description.back() == ' ' || description.back() == '.'))
        description.pop_back();
    if (description.empty()) description = "Windows error " + std::to_string(code);
    return Error{int(code), description, ErrorKind::System, CauseOfCode(code)};
}

// Call this right after the failed call, since later Win32 calls can overwrite the thread's last
// error.
Error LastWin32Error() { return ErrorFromCode(::GetLastError()); }

}  // namespace windows
}  // namespace kelvane::os
