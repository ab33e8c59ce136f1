/*
 * Serves reads at arbitrary offsets of a regular file from two buffers, the file's head and a
 * movable window, and goes to the descriptor only when neither holds the bytes. Ranges are checked
 * against the size taken at opening. Reads change the buffers, so threads sharing one object need
 * a lock.
 */
#include "os/file_byte_source.h"

#include <cstring>
#include <utility>

namespace kelvane::os {
namespace {

constexpr std::size_t kHeadBytes = 4096;
constexpr std::size_t kWindowBytes = 16384;

bool InRange(uint64_t size, uint64_t offset, std::size_t n) {
    // Subtracting avoids the overflow that offset + n could hit.
    return offset <= size && n <= size - offset;
}

}  // namespace

Result<std::unique_ptr<FileByteSource>> FileByteSource::Open(const std::string& path) {
    DescriptorStatus status;
    auto file = Descriptor::OpenRegularFile(path, status);
    if (!file) return file.error();
    return std::unique_ptr<FileByteSource>(
        new FileByteSource(std::move(file.value()), status.size));
}

// Reads up to n bytes at offset into buf (shorter when the file shrank).
bool FileByteSource::Fill(std::vector<uint8_t>& buf, uint64_t offset, std::size_t n) {
    buf.resize(n);
    const std::size_t got = m_file.ReadAt(offset, buf.data(), n);
    buf.resize(got);
    return got == n;
}

bool FileByteSource::ReadAt(uint64_t offset, void* dst, std::size_t n) {
    if (!InRange(m_size, offset, n)) return false;
    if (n == 0) return true;
    if (!m_headRead) {
        // Set before the read, so a short head is not read again.
        m_headRead = true;
        Fill(m_head, 0, m_size < kHeadBytes ? static_cast<std::size_t>(m_size) : kHeadBytes);
    }
    if (offset + n <= m_head.size()) {
        std::memcpy(dst, m_head.data() + offset, n);
        return true;
    }
    auto inWindow = [&] {
        return offset >= m_windowOffset && offset - m_windowOffset + n <= m_window.size();
    };
    if (n <= kWindowBytes / 2 && !inWindow()) {
        // Rounding down to 4096 costs at most 4095 bytes, so a request of up to 8192 always fits
        // the window: offset 10000 gives start 8192.
        const uint64_t start = offset & ~uint64_t{4095};
        const uint64_t left = m_size - start;
        Fill(m_window, start, left < kWindowBytes ? static_cast<std::size_t>(left) : kWindowBytes);
        m_windowOffset = start;
    }
    if (inWindow()) {
        std::memcpy(dst, m_window.data() + (offset - m_windowOffset), n);
        return true;
    }
    // Large reads end here, as do those a short window could not cover.
    return m_file.ReadAt(offset, dst, n) == n;
}

}  // namespace kelvane::os
