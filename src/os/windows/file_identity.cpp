/*
 * Builds a FileIdentity from volume, file index, size and two time stamps, by which a changed or
 * replaced file can be told from the one seen before. FileFolder::Identify opens the file by name
 * for its attributes alone, while FileReader::Identify uses the handle it already has; both end in
 * IdentityOf. If any part cannot be had, there is no identity at all.
 */
#include "os/file_identity.h"

#include "os/file_reader.h"
#include "os/windows/file_handles.h"
#include "text/path_syntax.h"

namespace kelvane::os {
namespace {

constexpr int64_t kUnitsFrom1601To1970 = 116444736000000000LL;

// Nothing where the nanoseconds do not fit (a stamp some centuries away).
std::optional<int64_t> NanosecondsOf(int64_t fileTime) {
    int64_t units = 0;
    // A stamp near the lowest 64-bit value would overflow in the subtraction.
    if (__builtin_sub_overflow(fileTime, kUnitsFrom1601To1970, &units)) return std::nullopt;
    // File times count units of 100 ns: 10'000'005 units are 1 second and 500 nanoseconds.
    return NanosecondsSince1970(units / 10'000'000, units % 10'000'000 * 100);
}

// The identity of the regular file open as h.
std::optional<FileIdentity> IdentityOf(HANDLE h) {
    auto status = windows::StatusOf(h);
    FILE_BASIC_INFO basic;
    if (!status || !IsRegularFileMode(status->mode) ||
        !::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
        return std::nullopt;
    const auto modified = NanosecondsOf(basic.LastWriteTime.QuadPart);
    // ChangeTime also moves when only metadata changes, which LastWriteTime does not show.
    const auto changed = NanosecondsOf(basic.ChangeTime.QuadPart);
    if (!modified || !changed) return std::nullopt;
    return FileIdentity{status->device, status->inode, status->size, *modified, *changed};
}

}  // namespace

std::optional<FileIdentity> FileFolder::Identify(const std::string& name) const {
    if (!m_folder.IsOpen()) return std::nullopt;
    const std::string path = text::WithFinalSeparator(m_path);
    // A link is opened itself, not its target. Without backup semantics a folder fails to open and
    // so has no identity.
    auto file = windows::OpenHandle(path + name, FILE_READ_ATTRIBUTES, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT);
    if (!file) return std::nullopt;
    return IdentityOf(windows::HandleOf(file->Get()));
}

std::optional<FileIdentity> FileReader::Identify() const {
    if (!m_file.IsOpen()) return std::nullopt;
    return IdentityOf(windows::HandleOf(m_file.Get()));
}

int64_t WallClockNs() {
    FILETIME now;
    ::GetSystemTimePreciseAsFileTime(&now);
    return NanosecondsOf(int64_t(windows::Join(now))).value_or(0);
}

}  // namespace kelvane::os
