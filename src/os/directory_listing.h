#pragma once
// Reading the names of one open folder, for the platform's directory search
// and folder totals.
#include <dirent.h>

#include "core/result.h"
#include "os/descriptor.h"

namespace kelvane::os {

class DirectoryListing {
public:
    DirectoryListing(DirectoryListing&& other) noexcept;
    DirectoryListing& operator=(DirectoryListing&& other) noexcept;
    DirectoryListing(const DirectoryListing&) = delete;
    DirectoryListing& operator=(const DirectoryListing&) = delete;
    ~DirectoryListing();

    // Lists the folder open as folder, which the listing then owns (hand it
    // a Duplicate to keep using the descriptor).
    static Result<DirectoryListing> Open(Descriptor folder);

    // The folder's descriptor, for the calls on names inside it.
    int Folder() const { return m_fd; }
    // The next entry, "." and ".." included, in the order the file system
    // gives; nullptr at the end or when the listing fails (Failed then says,
    // and FailureNumber gives the errno).
    const dirent* Next();
    bool Failed() const { return m_failure != 0; }
    int FailureNumber() const { return m_failure; }

private:
    DirectoryListing(DIR* dir, int fd) : m_dir(dir), m_fd(fd) {}
    DIR* m_dir = nullptr;
    int m_fd = -1;
    int m_failure = 0;
};

}  // namespace kelvane::os
