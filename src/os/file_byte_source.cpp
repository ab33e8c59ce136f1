/*
 * Serves byte ranges of one open file to format readers, from memory where it can. ReadAt checks
 * the range against the size taken at opening, then tries the head block, then the window, and
 * reads large ranges straight into the caller's buffer. Fill loads both blocks. Since ReadAt
 * changes them without a lock, one object must not be read from two threads at once.
 */
#include "os/file_byte_source.h"

#include <cstring>
#include <utility>

namespace kelvane::os {
namespace {

constexpr std::size_t kHeadBytes = 4096;
constexpr std::size_t kWindowBytes = 16384;

bool InRange(uint64_t size, uint64_t offset, std::size_t n) {
    // Subtracting after the first test avoids offset + n, which could wrap round for a huge offset
    // and pass.
    return offset <= size && n <= size - offset;
}

// The file is shorter than when it was opened: someone cut it meanwhile.
Error Shrunk() { return FormatError("the file became shorter while it was read"); }

}  // namespace

Result<std::unique_ptr<FileByteSource>> FileByteSource::Open(const std::string& path,
                                                             WalkBase* tree) {
    DescriptorStatus status;
    auto file =
        tree ? tree->OpenRegularFile(path, status) : Descriptor::OpenRegularFile(path, status);
    if (!file) return file.error();
    return std::unique_ptr<FileByteSource>(
        new FileByteSource(std::move(file.value()), status.size));
}

// Reads up to n bytes at offset into buf (shorter when the file shrank).
Result<void> FileByteSource::Fill(std::vector<uint8_t>& buf, uint64_t offset, std::size_t n) {
    buf.resize(n);
    auto got = m_file.ReadAt(offset, buf.data(), n);
    // A failed read leaves the block empty, so stale bytes are never taken for those at the new
    // offset.
    buf.resize(got ? got.value() : 0);
    if (!got) return got.error();
    return {};
}

Result<void> FileByteSource::ReadAt(uint64_t offset, void* dst, std::size_t n) {
    if (!InRange(m_size, offset, n)) return FormatError("read outside the file");
    if (n == 0) return {};
    if (!m_headRead) {
        auto filled =
            Fill(m_head, 0, m_size < kHeadBytes ? static_cast<std::size_t>(m_size) : kHeadBytes);
        if (!filled) return filled;  // tried again at the next read
        m_headRead = true;
    }
    if (offset + n <= m_head.size()) {
        std::memcpy(dst, m_head.data() + offset, n);
        return {};
    }
    auto inWindow = [&] {
        // The first test keeps the unsigned subtraction from wrapping for an offset before the
        // window.
        return offset >= m_windowOffset && offset - m_windowOffset + n <= m_window.size();
    };
    if (n <= kWindowBytes / 2 && !inWindow()) {
        // Rounding down to a multiple of 4096 adds at most 4095 bytes before offset, so 8192
        // wanted bytes still fit in 16384. Offset 10000 gives start 8192, and the copy begins 1808
        // bytes into the window.
        const uint64_t start = offset & ~uint64_t{4095};
        const uint64_t left = m_size - start;
        m_windowOffset = start;
        auto filled = Fill(m_window, start,
                           left < kWindowBytes ? static_cast<std::size_t>(left) : kWindowBytes);
        if (!filled) return filled;
    }
    if (inWindow()) {
        std::memcpy(dst, m_window.data() + (offset - m_windowOffset), n);
        return {};
    }
    if (n <= kWindowBytes / 2) return Shrunk();  // the window was filled short
    auto got = m_file.ReadAt(offset, dst, n);
    if (!got) return got.error();
    if (got.value() != n) return Shrunk();
    return {};
}

}  // namespace kelvane::os
