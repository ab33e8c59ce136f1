#pragma once
// Reading the names of one open folder, for the platform's directory search
// and folder totals.
#include <dirent.h>

#include <cstddef>
#include <memory>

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

    // Lists the folder open as folder (opened with O_DIRECTORY), which the
    // listing then owns (hand it a Duplicate to keep using the descriptor).
    static Result<DirectoryListing> Open(Descriptor folder);
    // Lists the folder open as fd, which stays its owner's (and open while
    // this lists it).
    static Result<DirectoryListing> Borrow(int fd);

    // The folder's descriptor, for the calls on names inside it.
    int Folder() const { return m_folder.IsOpen() ? m_folder.Get() : m_borrowed; }
    // The next entry, "." and ".." included, in the order the file system
    // gives; nullptr at the end or when the listing fails (Failed then says,
    // and FailureNumber gives the errno). A folder removed while it is read
    // ends there, as readdir has it. The entry stays valid until the next call.
    const dirent* Next();
    bool Failed() const { return m_failure != 0; }
    int FailureNumber() const { return m_failure; }

private:
    explicit DirectoryListing(Descriptor folder);
    Descriptor m_folder;
    int m_borrowed = -1;
    // The records of the last read: [m_at, m_size) not handed out yet.
    std::unique_ptr<std::byte[]> m_buffer;
    std::size_t m_at = 0, m_size = 0;
    bool m_ended = false;
    int m_failure = 0;
};

}  // namespace kelvane::os
