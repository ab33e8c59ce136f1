#pragma once

// What every Windows source of the layer shares: UTF-8 and UTF-16, paths in
// the form the wide calls take, and a handle that closes itself.

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"
#include "os/system_error.h"

namespace kelvane::os::windows {

std::wstring Wide(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

// path with "\" for "/", made absolute, and "\\?\"-prefixed (or
// "\\?\UNC\" for a share) so that no MAX_PATH limit applies.
std::wstring LongPath(const std::string& path);

// The Win32 error code as an Error with its cause.
Error ErrorFromCode(DWORD code);
Error LastWin32Error();

// FILETIME parts as one 64-bit count.
inline uint64_t Join(DWORD high, DWORD low) { return (uint64_t(high) << 32) | low; }
inline uint64_t Join(const FILETIME& t) { return Join(t.dwHighDateTime, t.dwLowDateTime); }

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : m_h(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    Handle(Handle&& other) noexcept : m_h(other.m_h) { other.m_h = nullptr; }
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            Close();
            m_h = other.m_h;
            other.m_h = nullptr;
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { Close(); }
    HANDLE Get() const { return m_h; }
    explicit operator bool() const { return m_h != nullptr; }
    void Close() {
        if (m_h) ::CloseHandle(m_h);
        m_h = nullptr;
    }

private:
    HANDLE m_h = nullptr;
};

// The handle of a CRT descriptor that Descriptor holds.
HANDLE HandleOf(int fd);
// A CRT descriptor that owns h (closed on failure).
int DescriptorOf(HANDLE h);

}  // namespace kelvane::os::windows
