/*
 * Serves random reads from memory or from a regular file, checking each requested range against
 * the source's size first. File reads try the cached head, then a window that is refilled for
 * small requests, and finally read straight into the caller's buffer. The caches change during
 * reads without any locking, so threads must not share one file source unguarded.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/byte_source.h"

namespace kelvane::platform {
namespace {

constexpr std::size_t kHeadBytes = 4096;
constexpr std::size_t kWindowBytes = 16384;

// Written without offset + n, which could wrap around. With size 100 and offset 90, n may be at
// most 10.
bool InRange(uint64_t size, uint64_t offset, std::size_t n) {
    return offset <= size && n <= size - offset;
}

}  // namespace

bool ByteSource::ReadVector(uint64_t offset, std::size_t n, std::vector<uint8_t>& out) {
    // The range is checked before the resize, so a huge length from a damaged file cannot cause a
    // huge allocation.
    if (!InRange(Size(), offset, n)) return false;
    out.resize(n);
    if (n == 0) return true;
    return ReadAt(offset, out.data(), n);
}

bool MemoryByteSource::ReadAt(uint64_t offset, void* dst, std::size_t n) {
    if (!InRange(m_bytes.size(), offset, n)) return false;
    if (n) std::memcpy(dst, m_bytes.data() + offset, n);
    return true;
}

FileByteSource::~FileByteSource() {
    if (m_fd >= 0) ::close(m_fd);
}

Result<std::unique_ptr<FileByteSource>> FileByteSource::Open(const std::string& path) {
    // O_NONBLOCK so that opening a FIFO cannot hang the run; regular files
    // ignore it.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return LastError();
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        Error e = LastError();
        ::close(fd);
        return e;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return ErrorFromNumber(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    }
    return std::unique_ptr<FileByteSource>(
        new FileByteSource(fd, static_cast<uint64_t>(st.st_size)));
}

// Reads up to n bytes at offset into buf (shorter when the file shrank).
bool FileByteSource::Fill(std::vector<uint8_t>& buf, uint64_t offset, std::size_t n) {
    buf.resize(n);
    std::size_t got = 0;
    while (got < n) {
        ssize_t r = ::pread(m_fd, buf.data() + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    buf.resize(got);
    return got == n;
}

bool FileByteSource::ReadAt(uint64_t offset, void* dst, std::size_t n) {
    if (!InRange(m_size, offset, n)) return false;
    if (n == 0) return true;
    if (!m_headRead) {
        m_headRead = true;
        // A short fill is tolerated: the buffer keeps what was read, and requests beyond it take
        // the paths below.
        Fill(m_head, 0, m_size < kHeadBytes ? static_cast<std::size_t>(m_size) : kHeadBytes);
    }
    if (offset + n <= m_head.size()) {
        std::memcpy(dst, m_head.data() + offset, n);
        return true;
    }
    auto inWindow = [&] {
        return offset >= m_windowOffset && offset - m_windowOffset + n <= m_window.size();
    };
    // Larger requests bypass the window. Rounding down to 4096 adds at most 4095 bytes before the
    // offset, and 4095 + 8192 is below 16384, so a full window holds the request.
    if (n <= kWindowBytes / 2 && !inWindow()) {
        // For example, offset 10000 gives start 8192.
        const uint64_t start = offset & ~uint64_t{4095};
        const uint64_t left = m_size - start;
        Fill(m_window, start, left < kWindowBytes ? static_cast<std::size_t>(left) : kWindowBytes);
        m_windowOffset = start;
    }
    // Still false after a refill that came up short; the direct read below then decides whether
    // the bytes can be had.
    if (inWindow()) {
        std::memcpy(dst, m_window.data() + (offset - m_windowOffset), n);
        return true;
    }
    auto* out = static_cast<uint8_t*>(dst);
    std::size_t got = 0;
    while (got < n) {
        ssize_t r = ::pread(m_fd, out + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        // End of file before n bytes means the file shrank after it was opened, and counts as a
        // failure.
        if (r <= 0) return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

}  // namespace kelvane::platform
