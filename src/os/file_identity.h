#pragma once
// What tells that a file's content is the one seen before, without reading
// it: the file (device and inode), its size, and its modification and change
// times to the nanosecond. The change time cannot be set back by a user call,
// so a content rewritten with its size and modification time put back still
// changes it.
#include <cstdint>

namespace kelvane::os {

struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modifiedNs = 0;  // nanoseconds since 1970-01-01 UTC
    int64_t changedNs = 0;   // the same, the inode's change time

    bool operator==(const FileIdentity&) const = default;
};

// Nanoseconds since 1970-01-01 UTC, now, by the system's wall clock.
int64_t WallClockNs();

}  // namespace kelvane::os
