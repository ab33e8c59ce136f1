#include "core/byte_source.h"

#include <cstring>

namespace kelvane {
namespace {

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

}  // namespace kelvane
