/*
 * Reads a folder's entries through a DIR stream that owns the folder's descriptor. Next() returns
 * null both at the end and on a failure, so callers must check the recorded failure after the
 * loop; a moved-from listing just yields null.
 */
#include "os/directory_listing.h"

#include <cerrno>
#include <utility>

namespace kelvane::os {

DirectoryListing::DirectoryListing(DirectoryListing&& other) noexcept
    : m_dir(std::exchange(other.m_dir, nullptr)),
      m_fd(std::exchange(other.m_fd, -1)),
      m_failure(other.m_failure) {}

DirectoryListing& DirectoryListing::operator=(DirectoryListing&& other) noexcept {
    if (this != &other) {
        if (m_dir) ::closedir(m_dir);
        m_dir = std::exchange(other.m_dir, nullptr);
        m_fd = std::exchange(other.m_fd, -1);
        m_failure = other.m_failure;
    }
    return *this;
}

DirectoryListing::~DirectoryListing() {
    if (m_dir) ::closedir(m_dir);
}

Result<DirectoryListing> DirectoryListing::Open(Descriptor folder) {
    DIR* dir = ::fdopendir(folder.Get());
    if (!dir) return LastError();                    // folder closes its descriptor
    return DirectoryListing(dir, folder.Release());  // closedir closes it now
}

const dirent* DirectoryListing::Next() {
    if (!m_dir) return nullptr;
    // readdir leaves errno alone at the end of the folder, so a stale value here would pass for a
    // failure.
    errno = 0;
    const dirent* d = ::readdir(m_dir);
    if (!d && errno != 0) m_failure = errno;
    return d;
}

}  // namespace kelvane::os
