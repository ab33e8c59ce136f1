#pragma once
// What tells that a file's content is the one seen before, without reading
// it: the file (device and inode), its size, and its modification and change
// times to the nanosecond. The change time cannot be set back by a user call,
// so a content rewritten with its size and modification time put back still
// changes it.
#include <cstdint>
#include <optional>

namespace kelvane::os {

struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modifiedNs = 0;  // nanoseconds since 1970-01-01 UTC
    int64_t changedNs = 0;   // the same, the inode's change time

    bool operator==(const FileIdentity&) const = default;
};

// The nanoseconds of a stamp given in seconds (and nanoseconds) since 1970,
// or nothing where they do not fit (a stamp some centuries away): a file
// with such a stamp has no identity and is always read.
inline std::optional<int64_t> NanosecondsSince1970(int64_t seconds, int64_t nanoseconds) {
    int64_t ns = 0;
    if (__builtin_mul_overflow(seconds, int64_t(1'000'000'000), &ns) ||
        __builtin_add_overflow(ns, nanoseconds, &ns))
        return std::nullopt;
    return ns;
}

// Nanoseconds since 1970-01-01 UTC, now, by the system's wall clock.
int64_t WallClockNs();

}  // namespace kelvane::os
