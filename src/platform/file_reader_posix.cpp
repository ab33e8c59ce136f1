/*
 * Opens a regular file, checks its type on the open descriptor and reads it in sequence. The
 * reader owns its descriptor, with -1 meaning none; moving hands it over, so it is closed once.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/file_reader.h"

namespace kelvane::platform {

FileReader::FileReader(FileReader&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_size(other.m_size) {}

FileReader& FileReader::operator=(FileReader&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_size = other.m_size;
    }
    return *this;
}

FileReader::~FileReader() {
    if (m_fd >= 0) ::close(m_fd);
}

Result<FileReader> FileReader::OpenRegular(const std::string& path) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; regular files
    // ignore the flag for reads.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return LastError();
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        Error e = LastError();
        ::close(fd);
        return e;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return Error{kNotRegularFile, "not a regular file"};
    }
    // From here the reader owns the descriptor, and its destructor closes it.
    FileReader reader;
    reader.m_fd = fd;
    reader.m_size = uint64_t(st.st_size);
    return reader;
}

void FileReader::AdviseSequential() {
    // Offset 0 with length 0 covers the whole file. This is only a hint, so its result is ignored.
    if (m_fd >= 0) ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

// May return fewer bytes than asked; 0 for a nonzero n means end of file, so callers loop until
// then.
Result<std::size_t> FileReader::Read(void* buffer, std::size_t n) {
    for (;;) {
        ssize_t got = ::read(m_fd, buffer, n);
        if (got >= 0) return std::size_t(got);
        if (errno != EINTR) return LastError();
    }
}

}  // namespace kelvane::platform

namespace kelvane::platform {
bool IsRegularFileMode(uint32_t mode) { return S_ISREG(mode); }
}  // namespace kelvane::platform
