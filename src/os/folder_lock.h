#pragma once
// The advisory lock that keeps two instances from mixing their writes.
#include <string>
#include <utility>

#include "core/result.h"

namespace kelvane::os {

// Advisory lock on a folder (flock on the folder itself, which renames inside
// it never replace). Shared for readers, exclusive for writers. Released when
// the object goes. A folder removed and made again while we waited is locked
// anew, so two holders never meet on different incarnations of it.
class FolderLock {
public:
    enum class Kind { Shared, Exclusive };
    FolderLock() = default;
    FolderLock(FolderLock&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FolderLock& operator=(FolderLock&& other) noexcept {
        if (this != &other) {
            Release();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock() { Release(); }

    // Blocks until the lock is held. Fails when the folder does not exist.
    static Result<FolderLock> Acquire(const std::string& folder, Kind kind);
    bool Held() const { return m_fd >= 0; }
    void Release();

private:
    explicit FolderLock(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

}  // namespace kelvane::os
