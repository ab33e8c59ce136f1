#pragma once
// A zip archive of stored members with right checksums, for the targets
// that wrap a mutated part into a package (a mutated zip seldom keeps its
// checksums, so the part would hardly be reached).
#include <libdeflate.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kelvane::fuzz {

inline std::string Le16(uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }
inline std::string Le32(uint32_t v) { return Le16(uint16_t(v)) + Le16(uint16_t(v >> 16)); }

inline std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string out, dir;
    for (const auto& [name, data] : members) {
        const uint32_t crc = libdeflate_crc32(0, data.data(), data.size());
        const uint32_t offset = uint32_t(out.size());
        const std::string sizes =
            Le32(crc) + Le32(uint32_t(data.size())) + Le32(uint32_t(data.size()));
        out += Le32(0x04034b50) + Le16(20) + Le16(0) + Le16(0) + Le32(0) + sizes +
               Le16(uint16_t(name.size())) + Le16(0) + name + data;
        dir += Le32(0x02014b50) + Le16(20) + Le16(20) + Le16(0) + Le16(0) + Le32(0) + sizes +
               Le16(uint16_t(name.size())) + Le16(0) + Le16(0) + Le16(0) + Le16(0) + Le32(0) +
               Le32(offset) + name;
    }
    const uint32_t dirOffset = uint32_t(out.size());
    out += dir + Le32(0x06054b50) + Le16(0) + Le16(0) + Le16(uint16_t(members.size())) +
           Le16(uint16_t(members.size())) + Le32(uint32_t(dir.size())) + Le32(dirOffset) + Le16(0);
    return out;
}

}  // namespace kelvane::fuzz
