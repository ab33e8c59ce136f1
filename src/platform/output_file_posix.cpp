/*
 * Collects small writes in memory and passes them to a file descriptor in larger pieces. Data goes
 * through the buffer to a loop that repeats until the system has taken every byte or reports an
 * error. Closing writes out the rest and returns its error; the destructor does the same but drops
 * the result, so a caller who must know calls Close first.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/output_file.h"

namespace kelvane::platform {

OutputFile::OutputFile(std::size_t bufferBytes) : m_capacity(bufferBytes ? bufferBytes : 1) {}

OutputFile::~OutputFile() {
    if (m_fd >= 0) {
        (void)Flush();
        ::close(m_fd);
    }
}

Result<bool> OutputFile::Open(const std::string& path, OpenMode mode) {
    if (m_fd >= 0) (void)Close();
    if (path.empty()) return ErrorFromNumber(ENOENT);
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == OpenMode::Append ? O_APPEND : O_TRUNC);
    int fd;
    do fd = ::open(path.c_str(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return LastError();
    m_fd = fd;
    m_buffer.clear();
    m_buffer.reserve(m_capacity);
    return true;
}

Result<bool> OutputFile::WriteAll(const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(m_fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return LastError();
        }
        if (n == 0) return ErrorFromNumber(EIO);
        // write may take fewer bytes than asked, so the loop goes on with the rest.
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

Result<bool> OutputFile::Write(std::string_view bytes) {
    if (m_fd < 0) return ErrorFromNumber(EBADF);
    // The held bytes go out first to keep the order. With a capacity of 8 and 6 held, 4 more cause
    // a flush and are then buffered, while 8 or more skip the buffer.
    if (m_buffer.size() + bytes.size() > m_capacity) {
        auto r = Flush();
        if (!r) return r;
        if (bytes.size() >= m_capacity) return WriteAll(bytes.data(), bytes.size());
    }
    m_buffer.append(bytes);
    return true;
}

Result<bool> OutputFile::Flush() {
    if (m_fd < 0) return ErrorFromNumber(EBADF);
    if (m_buffer.empty()) return true;
    auto r = WriteAll(m_buffer.data(), m_buffer.size());
    m_buffer.clear();  // what could not be written is not offered again
    return r;
}

Result<bool> OutputFile::Close() {
    if (m_fd < 0) return true;
    auto flushed = Flush();
    int rc = ::close(m_fd);
    int closeErrno = errno;
    m_fd = -1;
    // The descriptor is gone by now in either case; the flush error comes first because it is the
    // earlier one.
    if (!flushed) return flushed;
    // EINTR from close on Linux still releases the descriptor; not a loss.
    if (rc != 0 && closeErrno != EINTR) return ErrorFromNumber(closeErrno);
    return true;
}

}  // namespace kelvane::platform
