#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/byte_source.h"

namespace kelvane::platform {
namespace {

constexpr std::size_t kHeadBytes = 4096;

bool InRange(uint64_t size, uint64_t offset, std::size_t n) {
    return offset <= size && n <= size - offset;
}

}  // namespace

bool ByteSource::ReadVector(uint64_t offset, std::size_t n, std::vector<uint8_t>& out) {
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
    return std::unique_ptr<FileByteSource>(new FileByteSource(fd, static_cast<uint64_t>(st.st_size)));
}

bool FileByteSource::ReadAt(uint64_t offset, void* dst, std::size_t n) {
    if (!InRange(m_size, offset, n)) return false;
    if (n == 0) return true;
    if (!m_headRead) {
        m_headRead = true;
        std::size_t want = m_size < kHeadBytes ? static_cast<std::size_t>(m_size) : kHeadBytes;
        m_head.resize(want);
        std::size_t got = 0;
        while (got < want) {
            ssize_t r = ::pread(m_fd, m_head.data() + got, want - got, static_cast<off_t>(got));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            got += static_cast<std::size_t>(r);
        }
        m_head.resize(got);  // a file that shrank keeps what could be read
    }
    if (offset + n <= m_head.size()) {
        std::memcpy(dst, m_head.data() + offset, n);
        return true;
    }
    auto* out = static_cast<uint8_t*>(dst);
    std::size_t got = 0;
    while (got < n) {
        ssize_t r = ::pread(m_fd, out + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

}  // namespace kelvane::platform
