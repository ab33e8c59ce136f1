/*
 * Serves reads at any offset from memory or from a file behind one interface. Both sources check
 * the range against a fixed size before they copy, and a read either delivers the full length or
 * returns false. Opening a file checks its kind and size first and then hands the descriptor to
 * the source, which closes it.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/random_access_source.h"

namespace kelvane::platform {
namespace {

// Holds a view and no copy, so the bytes must outlive the source.
class MemoryBytes final : public RandomAccessSource {
public:
    explicit MemoryBytes(std::string_view bytes) : m_bytes(bytes) {}
    uint64_t Size() const override { return m_bytes.size(); }
    bool ReadAt(uint64_t offset, void* out, std::size_t length) const override {
        // Subtracting after the offset check cannot wrap, as offset + length could. With 10 bytes
        // and offset 8, a length of 2 passes and 3 fails.
        if (offset > m_bytes.size() || length > m_bytes.size() - offset) return false;
        if (length) std::memcpy(out, m_bytes.data() + offset, length);
        return true;
    }

private:
    std::string_view m_bytes;
};

// Owns the descriptor; a copy would close it a second time, hence the deleted copy operations.
class FileBytes final : public RandomAccessSource {
public:
    FileBytes(int fd, uint64_t size) : m_fd(fd), m_size(size) {}
    ~FileBytes() override { ::close(m_fd); }
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    uint64_t Size() const override { return m_size; }
    bool ReadAt(uint64_t offset, void* out, std::size_t length) const override {
        if (offset > m_size || length > m_size - offset) return false;
        auto* p = static_cast<char*>(out);
        while (length > 0) {
            // pread leaves the file position alone, so reads do not disturb one another; a short
            // read continues behind the bytes already received.
            ssize_t n = ::pread(m_fd, p, length, static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;  // error, or the file shrank under us
            p += n;
            offset += uint64_t(n);
            length -= std::size_t(n);
        }
        return true;
    }

private:
    int m_fd;
    uint64_t m_size;
};

}  // namespace

bool RandomAccessSource::ReadString(uint64_t offset, std::size_t length, std::string& out) const {
    // Checked before the resize, so that a length taken from a damaged file cannot cause a huge
    // allocation.
    if (offset > Size() || length > Size() - offset) return false;
    out.resize(length);
    return ReadAt(offset, out.data(), length);
}

std::unique_ptr<RandomAccessSource> MemorySource(std::string_view bytes) {
    return std::make_unique<MemoryBytes>(bytes);
}

Result<std::unique_ptr<RandomAccessSource>> OpenFileSource(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the check for a regular
    // file then turns it away.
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
    return std::unique_ptr<RandomAccessSource>(std::make_unique<FileBytes>(fd, uint64_t(st.st_size)));
}

}  // namespace kelvane::platform
