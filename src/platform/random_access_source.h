#pragma once
// Bytes read at any offset, from a file or from memory: the document readers
// take only the parts of a file they need.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace kelvane::platform {

class RandomAccessSource {
public:
    virtual ~RandomAccessSource() = default;
    virtual uint64_t Size() const = 0;
    // Reads exactly `length` bytes at `offset`; false when the range is not
    // wholly inside the source or the read fails.
    virtual bool ReadAt(uint64_t offset, void* out, std::size_t length) const = 0;

    // Reads [offset, offset + length) into out; false as for ReadAt.
    bool ReadString(uint64_t offset, std::size_t length, std::string& out) const;
};

// A source over bytes that the caller keeps alive.
std::unique_ptr<RandomAccessSource> MemorySource(std::string_view bytes);
// A source over a regular file, read with pread. Fails for anything that is
// not a regular file.
Result<std::unique_ptr<RandomAccessSource>> OpenFileSource(const std::string& path);

// Little-endian loads from a byte pointer the caller has checked.
inline uint16_t LoadLe16(const void* p) {
    const auto* b = static_cast<const unsigned char*>(p);
    return uint16_t(b[0] | (b[1] << 8));
}
inline uint32_t LoadLe32(const void* p) {
    const auto* b = static_cast<const unsigned char*>(p);
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}
inline uint64_t LoadLe64(const void* p) {
    const auto* b = static_cast<const unsigned char*>(p);
    return uint64_t(LoadLe32(b)) | (uint64_t(LoadLe32(b + 4)) << 32);
}

}  // namespace kelvane::platform
