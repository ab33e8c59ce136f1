/*
 * Opens, checks, reads and writes files and folders through Linux descriptors, turning errno into
 * Result errors. Opening by path tries a single openat and walks the path in pieces only when the
 * kernel finds it too long; opening by name works relative to a folder already open. Both ways of
 * opening a regular file end in the same check on the open descriptor. Calls interrupted by a
 * signal are repeated, except close.
 */
#include "os/descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string_view>
#include <utility>

#include "os/locale_text.h"
#include "os/system_error.h"

namespace kelvane::os {

namespace {

int OpenAtRetrying(int dirFd, const char* path, int flags, mode_t mode) {
    int fd;
    do fd = ::openat(dirFd, path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// A path longer than the kernel takes in one call (deep trees pass PATH_MAX
// long before any name does): its folders are opened a piece at a time, each
// piece relative to the one before, so no entry of a deep tree is lost.
int OpenLongPath(std::string_view path, int flags, mode_t mode) {
    // Half of PATH_MAX leaves room to spare: with 4096, each piece is at most 2048 bytes.
    constexpr std::size_t kPiece = PATH_MAX / 2;
    int dirFd = AT_FDCWD;
    std::size_t start = 0;
    if (!path.empty() && path[0] == '/') {
        // O_PATH is enough to serve as a base for openat and needs no read permission on the
        // folder itself.
        dirFd = OpenAtRetrying(AT_FDCWD, "/", O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
        if (dirFd < 0) return -1;
        start = 1;
    }
    auto closeDir = [&] {
        if (dirFd != AT_FDCWD) ::close(dirFd);
    };
    // Example: in an absolute path of 5000 bytes with slashes at 2049 and 4098, start goes 1,
    // 2050, 4099, and the last 901 bytes are left for the final open.
    while (path.size() - start > kPiece) {
        // The longest run of whole components that fits in one piece.
        std::size_t cut = path.rfind('/', start + kPiece);
        if (cut == std::string::npos || cut <= start) {
            closeDir();
            errno = ENAMETOOLONG;  // one name longer than a piece
            return -1;
        }
        const std::string piece(path.substr(start, cut - start));
        const int next = OpenAtRetrying(dirFd, piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
        // close may overwrite errno, so the result of openat is kept across it.
        const int saved = errno;
        closeDir();
        if (next < 0) {
            errno = saved;
            return -1;
        }
        dirFd = next;
        start = cut + 1;
    }
    // path must end in a zero byte, as this passes its tail as a C string; the caller builds it
    // from c_str(). Only this last open gets the caller's flags and mode.
    const int fd = OpenAtRetrying(dirFd, path.data() + start, flags, mode);
    const int saved = errno;
    closeDir();
    errno = saved;
    return fd;
}

}  // namespace

void Descriptor::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

Result<void> Descriptor::CloseReporting() {
    if (m_fd < 0) return {};
    // m_fd is given up before the result is looked at, so no later Close can hit a reused number.
    // Linux frees the descriptor even on EINTR, hence no retry and no error for it.
    const int rc = ::close(std::exchange(m_fd, -1));
    if (rc != 0 && errno != EINTR) return LastError();
    return {};
}

Result<Descriptor> Descriptor::Open(const std::string& path, int flags, unsigned mode) {
    const SystemPath systemPath(path);
    int fd = OpenAtRetrying(AT_FDCWD, systemPath.c_str(), flags, static_cast<mode_t>(mode));
    // A single name over the file system's limit also gives ENAMETOOLONG; the long way then fails
    // with the same error.
    if (fd < 0 && errno == ENAMETOOLONG)
        fd = OpenLongPath(systemPath.c_str(), flags, static_cast<mode_t>(mode));
    if (fd < 0) return LastError();
    return Descriptor(fd);
}

namespace {

// O_NONBLOCK: opening a FIFO must not wait for a writer; regular files
// ignore the flag for reads.
constexpr int kRegularFileFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

}  // namespace

Result<Descriptor> Descriptor::OpenRegularFile(const std::string& path, DescriptorStatus& status) {
    return KeepRegular(Open(path, kRegularFileFlags), status);
}

Result<Descriptor> Descriptor::OpenRegularFileIn(const std::string& name,
                                                 DescriptorStatus& status) const {
    const SystemPath systemName(name);
    const int fd = OpenAtRetrying(m_fd, systemName.c_str(), kRegularFileFlags, 0);
    if (fd < 0) return KeepRegular(LastError(), status);
    return KeepRegular(Descriptor(fd), status);
}

// The type is checked on the open descriptor, so the file checked is the one later read, even if
// the path is renamed meanwhile. status is written only on success.
Result<Descriptor> Descriptor::KeepRegular(Result<Descriptor> opened, DescriptorStatus& status) {
    if (!opened) return opened;
    auto st = opened->Status();
    if (!st) return st.error();
    if (!S_ISREG(st->mode)) return FormatError("not a regular file");
    status = st.value();
    return opened;
}

Result<Descriptor> Descriptor::OpenFolder(const std::string& path) {
    return Open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

Result<Descriptor> Descriptor::OpenSubfolder(const std::string& name) const {
    int fd;
    const SystemPath systemName(name);
    // O_NOFOLLOW makes this fail when name is a symbolic link, while OpenFolder follows one.
    do fd = ::openat(m_fd, systemName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return LastError();
    return Descriptor(fd);
}

Result<Descriptor> Descriptor::Duplicate() const {
    // The copy shares its file position and status flags with the original, so reading through one
    // moves the other. Close-on-exec is set in the same call, leaving no gap for a fork.
    int fd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return LastError();
    return Descriptor(fd);
}

Result<DescriptorStatus> Descriptor::Status() const {
    struct stat st;
    if (::fstat(m_fd, &st) != 0) return LastError();
    DescriptorStatus out;
    out.mode = st.st_mode;
    out.size = static_cast<uint64_t>(st.st_size);
    out.device = st.st_dev;
    out.inode = st.st_ino;
    return out;
}

Result<void> Descriptor::ClearNonBlocking() const {
    // The other flags are read first because F_SETFL replaces the whole set; duplicates of this
    // descriptor see the change too.
    const int flags = ::fcntl(m_fd, F_GETFL);
    if (flags < 0 || ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return LastError();
    return {};
}

void Descriptor::AdviseSequential() const {
    // Offset 0 and length 0 mean the whole file. This is only a hint, so its result is ignored.
    if (m_fd >= 0) ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

Result<std::size_t> Descriptor::Read(void* buffer, std::size_t n) const {
    for (;;) {
        ssize_t got = ::read(m_fd, buffer, n);
        // May be fewer than n bytes; 0 means the end of the file when n is not 0.
        if (got >= 0) return std::size_t(got);
        if (errno != EINTR) return LastError();
    }
}

Result<std::size_t> Descriptor::ReadAt(uint64_t offset, void* buffer, std::size_t n) const {
    auto* out = static_cast<uint8_t*>(buffer);
    std::size_t got = 0;
    // Short reads are continued, so a count below n means the end was reached: 8 bytes asked at
    // offset 6 of a 10-byte file give 4. pread leaves the file position alone.
    while (got < n) {
        ssize_t r = ::pread(m_fd, out + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return LastError();
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    return got;
}

Result<void> Descriptor::WriteAll(const void* data, std::size_t n) const {
    const auto* bytes = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t w = ::write(m_fd, bytes, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return LastError();
        }
        // No progress on a non-empty write would loop forever, so it becomes an error. After any
        // failure, part of the data may already be written.
        if (w == 0) return ErrorFromNumber(EIO);
        bytes += w;
        n -= std::size_t(w);
    }
    return {};
}

}  // namespace kelvane::os
