#include "os/linux/directory_listing.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "os/system_error.h"

namespace kelvane::os {
namespace {

// The records of one read: as much as readdir takes at a time.
constexpr std::size_t kBufferBytes = 32 * 1024;

// One spare buffer per thread: a walk lists folder after folder, and a fresh
// 32 KiB block for each would have the allocator trim and refill its heap.
thread_local std::unique_ptr<std::byte[]> t_spare;

std::unique_ptr<std::byte[]> TakeBuffer() {
    if (t_spare) return std::move(t_spare);
    // new aligns for the 8-byte fields of the records the kernel writes.
    return std::make_unique_for_overwrite<std::byte[]>(kBufferBytes);
}

void GiveBack(std::unique_ptr<std::byte[]>& buffer) {
    if (buffer && !t_spare) t_spare = std::move(buffer);
    buffer.reset();
}

}  // namespace

DirectoryListing::DirectoryListing(Descriptor folder)
    : m_folder(std::move(folder)), m_buffer(TakeBuffer()) {}

DirectoryListing::DirectoryListing(DirectoryListing&& other) noexcept
    : m_folder(std::move(other.m_folder)),
      m_borrowed(other.m_borrowed),
      m_buffer(std::move(other.m_buffer)),
      m_at(std::exchange(other.m_at, 0)),
      m_size(std::exchange(other.m_size, 0)),
      m_ended(std::exchange(other.m_ended, true)),
      m_failure(other.m_failure) {}

DirectoryListing& DirectoryListing::operator=(DirectoryListing&& other) noexcept {
    if (this != &other) {
        GiveBack(m_buffer);
        m_folder = std::move(other.m_folder);
        m_borrowed = other.m_borrowed;
        m_buffer = std::move(other.m_buffer);
        m_at = std::exchange(other.m_at, 0);
        m_size = std::exchange(other.m_size, 0);
        m_ended = std::exchange(other.m_ended, true);
        m_failure = other.m_failure;
    }
    return *this;
}

DirectoryListing::~DirectoryListing() { GiveBack(m_buffer); }

Result<DirectoryListing> DirectoryListing::Open(Descriptor folder) {
    if (!folder.IsOpen()) return ErrorFromNumber(EBADF);
    // The records are read with getdents64 itself: a DIR stream would first
    // check the descriptor (fstat, fcntl) and allocate its buffer, for every
    // folder of a walk.
    return DirectoryListing(std::move(folder));
}

Result<DirectoryListing> DirectoryListing::Borrow(int fd) {
    if (fd < 0) return ErrorFromNumber(EBADF);
    DirectoryListing listing{Descriptor()};
    listing.m_borrowed = fd;
    return listing;
}

const dirent* DirectoryListing::Next() {
    if (m_at >= m_size) {
        if (m_ended || !m_buffer) return nullptr;
        const long n = ::syscall(SYS_getdents64, Folder(), m_buffer.get(), kBufferBytes);
        if (n <= 0) {
            // A folder removed while it is read fails with ENOENT on some
            // file systems: its end, as readdir takes it.
            if (n < 0 && errno != ENOENT) m_failure = errno;
            m_ended = true;
            return nullptr;
        }
        m_at = 0;
        m_size = std::size_t(n);
    }
    const auto* d = reinterpret_cast<const dirent*>(m_buffer.get() + m_at);
    m_at += d->d_reclen;
    return d;
}

}  // namespace kelvane::os
