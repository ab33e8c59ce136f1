/*
 * Reads byte ranges from a source, refusing with a format error those that pass its end.
 */
#include "core/byte_source.h"

#include <cstring>

namespace kelvane {
namespace {

bool InRange(uint64_t size, uint64_t offset, std::size_t n) {
    // Subtracts because offset + n could wrap; size 10 and offset 8 allow n up to 2.
    return offset <= size && n <= size - offset;
}

Error OutOfRange() { return FormatError("read outside the data"); }

}  // namespace

Result<void> ByteSource::ReadVector(uint64_t offset, std::size_t n, std::vector<uint8_t>& out) {
    // Checked before the resize, so a damaged length allocates nothing.
    if (!InRange(Size(), offset, n)) return OutOfRange();
    out.resize(n);
    if (n == 0) return {};
    return ReadAt(offset, out.data(), n);
}

Result<void> MemoryByteSource::ReadAt(uint64_t offset, void* dst, std::size_t n) {
    if (!InRange(m_bytes.size(), offset, n)) return OutOfRange();
    if (n) std::memcpy(dst, m_bytes.data() + offset, n);
    return {};
}

}  // namespace kelvane
