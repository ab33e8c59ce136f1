/*
 * Converts text between UTF-8 and UTF-16, brings paths into the long form and passes handles
 * between Win32 and the C runtime. LongPath builds on Wide.
 */
#include "os/windows/wide_path.h"

#include <fcntl.h>
#include <io.h>

namespace kelvane::os::windows {

std::wstring Wide(std::string_view utf8) {
    if (utf8.empty()) return {};
    // The first call only measures, the second fills. With an explicit length no terminating null
    // is counted.
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(std::size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

std::string Narrow(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), nullptr, 0,
                                        nullptr, nullptr);
    std::string out(std::size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), out.data(), n, nullptr,
                              nullptr);
    return out;
}

std::wstring LongPath(const std::string& path) {
    std::wstring w = Wide(path);
    for (wchar_t& c : w)
        if (c == L'/') c = L'\\';
    // A path that already has a prefix is returned without being made absolute.
    if (w.rfind(L"\\\\?\\", 0) == 0 || w.rfind(L"\\\\.\\", 0) == 0) return w;
    if (w.empty()) w = L".";
    // GetFullPathNameW also takes "." and ".." out, which "\\?\" paths keep.
    DWORD n = ::GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
    if (n == 0) return w;
    std::wstring full(n, L'\0');
    n = ::GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
    // The measured length included the terminating null; the second result does not, so this cuts
    // it off.
    full.resize(n);
    // A share swaps its two leading backslashes for the prefix: "\\srv\data\a" becomes
    // "\\?\UNC\srv\data\a".
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// Takes over h either way: on success closing the descriptor closes it too, so the caller must not
// close h itself.
int DescriptorOf(HANDLE h) {
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY);
    if (fd < 0) ::CloseHandle(h);
    return fd;
}

}  // namespace kelvane::os::windows
