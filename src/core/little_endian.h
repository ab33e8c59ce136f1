#pragma once
// Little-endian loads for the readers of file formats, from bytes the
// caller has already checked to be there.
#include <cstdint>
#include <span>
#include <string_view>

namespace kelvane {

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
inline std::span<const uint8_t> AsBytes(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace kelvane
