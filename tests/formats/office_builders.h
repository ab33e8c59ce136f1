/*
 * Assembles little-endian images of three container formats in memory, as strings. The small
 * helpers turn integers and text into bytes, and the Build methods join those pieces, working out
 * offsets from the sizes of what comes before. Property sets are nested: typed values go into a
 * section, and PropertySetImage puts the built sections behind one header. Input is not checked,
 * so a test can hand in malformed values, or patch the finished string with PutLe16 and PutLe32.
 */
#pragma once
// Small writers of compound files, property set streams and zip archives,
// so that tests can make exactly the damage they need.
#include <libdeflate.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/byte_source.h"

namespace kelvane::testing {

inline std::span<const uint8_t> AsSpan(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Bytes and a source over them, kept together.
struct Opened {
    // The member order matters: bytes is declared first, so it already holds the moved string when
    // source is built from a span over it.
    explicit Opened(std::string b) : bytes(std::move(b)), source(AsSpan(bytes)) {}
    // A copied span would still point into the other object's string. Declaring this also removes
    // the implicit move constructor.
    Opened(const Opened&) = delete;
    std::string bytes;
    MemoryByteSource source;
};

// Overwrites two bytes in place and never grows the string, so at + 2 must not exceed its size.
// 0x1234 is stored as 34 12.
inline void PutLe16(std::string& s, std::size_t at, uint16_t v) {
    s[at] = char(v & 0xFF);
    s[at + 1] = char(v >> 8);
}
inline void PutLe32(std::string& s, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = char((v >> (8 * i)) & 0xFF);
}
inline std::string Le16(uint16_t v) {
    std::string s(2, '\0');
    PutLe16(s, 0, v);
    return s;
}
inline std::string Le32(uint32_t v) {
    std::string s(4, '\0');
    PutLe32(s, 0, v);
    return s;
}
inline std::string Le64(uint64_t v) { return Le32(uint32_t(v)) + Le32(uint32_t(v >> 32)); }
inline std::string Pad4(std::string s) {
    // The outer remainder keeps an aligned string unchanged: size 6 gains (4 - 2) % 4 = 2 bytes,
    // size 8 gains 4 % 4 = 0.
    s.append((4 - s.size() % 4) % 4, '\0');
    return s;
}
// Widens each character with a zero byte, which is right for ASCII only. No terminator is added;
// callers that need one append Le16(0).
inline std::string Utf16(std::string_view ascii) {
    std::string out;
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
}

// A compound file (version 3 with 512-byte sectors, or version 4 with 4096)
// with streams and empty
// storages below the root, siblings linked through their right links. Every
// stream lives in regular sectors (mini stream cut-off 0) unless told.
struct CompoundFileImage {
    struct Child {
        std::string name;
        bool storage = false;
        std::string data;
        // Filled in by Build; it stays as it was for storages and empty streams, which own no
        // sector.
        uint32_t firstSector = 0;
    };
    std::vector<Child> children;
    // Build only copies this into the header. The layout does not change with it, so no mini
    // stream is written at any value.
    uint32_t miniCutoff = 0;
    bool version4 = false;

    // Ends a sector chain, and serves as the start sector of entries that have no data.
    static constexpr uint32_t kEnd = 0xFFFFFFFE;
    // Marks unused FAT slots, and in directory entries a missing sibling or child.
    static constexpr uint32_t kFree = 0xFFFFFFFF;

    std::size_t SectorSize() const { return version4 ? 4096 : 512; }
    std::size_t DirectorySectors() const {
        const std::size_t perSector = SectorSize() / 128;
        // Rounds up, counting one extra entry for the root. In version 3 a sector holds 4 entries,
        // so 4 children need (4 + 1 + 3) / 4 = 2 sectors.
        return (children.size() + 1 + perSector - 1) / perSector;
    }
    // Offsets in a built version 3 image, for tests that damage it.
    static std::size_t FatEntryOffset(uint32_t sector) { return 512 + 4 * sector; }
    // The directory follows the 512-byte header and the 512-byte FAT sector. Id 0 is the root and
    // children[i] has id i + 1, so the second child is at 1024 + 256 = 1280.
    static std::size_t EntryOffset(uint32_t id) { return 1024 + 128 * id; }

    // Sector 0 is the FAT, the directory starts at sector 1 and the streams follow in child order.
    // The final concatenation must keep that order, because the FAT chains and start sectors are
    // numbered by it. It is not const because it records firstSector in the children.
    std::string Build() {
        const uint32_t dirSectors = uint32_t(DirectorySectors());
        const std::size_t sectorSize = SectorSize();
        // There is a single FAT sector, so a version 3 image may have at most 128 sectors, the FAT
        // itself included.
        std::vector<uint32_t> fat(sectorSize / 4, kFree);
        // Sector 0 is marked as belonging to the FAT.
        fat[0] = 0xFFFFFFFD;
        for (uint32_t i = 0; i < dirSectors; ++i) fat[1 + i] = i + 1 < dirSectors ? 2 + i : kEnd;
        uint32_t next = 1 + dirSectors;
        std::string data;
        for (auto& c : children) {
            if (c.storage || c.data.empty()) continue;
            // Rounds up to whole sectors: 513 bytes take (513 + 511) / 512 = 2.
            const uint32_t n = uint32_t((c.data.size() + sectorSize - 1) / sectorSize);
            c.firstSector = next;
            for (uint32_t i = 0; i < n; ++i) fat[next + i] = i + 1 < n ? next + i + 1 : kEnd;
            next += n;
            std::string padded = c.data;
            padded.resize(std::size_t(n) * sectorSize, '\0');
            data += padded;
        }
        // The header fills a whole sector, so sector n starts at (n + 1) * sectorSize in both
        // versions.
        std::string out(sectorSize, '\0');
        const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        for (int i = 0; i < 8; ++i) out[i] = char(sig[i]);
        PutLe16(out, 24, 0x3E);
        PutLe16(out, 26, version4 ? 4 : 3);
        PutLe16(out, 28, 0xFFFE);
        // The sector size as a power of two: 12 gives 4096, 9 gives 512. It must agree with
        // SectorSize().
        PutLe16(out, 30, version4 ? 12 : 9);
        PutLe16(out, 32, 6);
        PutLe32(out, 44, 1);  // one FAT sector
        PutLe32(out, 48, 1);  // directory from sector 1
        PutLe32(out, 56, miniCutoff);
        PutLe32(out, 60, kEnd);
        PutLe32(out, 68, kEnd);
        PutLe32(out, 76, 0);
        // Slot 0 of the header's FAT sector list names sector 0; the other 108 are unused. The
        // last one ends at byte 512.
        for (int i = 1; i < 109; ++i) PutLe32(out, 76 + 4 * i, kFree);
        std::string fatSector;
        for (uint32_t v : fat) fatSector += Le32(v);
        out += fatSector;
        std::string dir(std::size_t(dirSectors) * sectorSize, '\0');
        auto entry = [&](uint32_t id, std::string_view name, uint8_t type, uint32_t right,
                         uint32_t child, uint32_t start, uint32_t size) {
            const std::size_t at = 128 * std::size_t(id);
            const std::string n = Utf16(name);
            dir.replace(at, n.size(), n);
            // The length is in bytes and counts the terminator, which the zero-filled directory
            // already supplies: "Root Entry" gives 20 + 2 = 22. The name field has 64 bytes, so
            // names may have up to 31 characters.
            PutLe16(dir, at + 64, uint16_t(n.size() + 2));
            dir[at + 66] = char(type);
            dir[at + 67] = 1;
            PutLe32(dir, at + 68, kFree);
            PutLe32(dir, at + 72, right);
            PutLe32(dir, at + 76, child);
            PutLe32(dir, at + 116, start);
            PutLe32(dir, at + 120, size);
        };
        entry(0, "Root Entry", 5, kFree, children.empty() ? kFree : 1, kEnd, 0);
        for (uint32_t i = 0; i < children.size(); ++i) {
            const auto& c = children[i];
            // Siblings form a plain list: with two children, entry 1 points right to entry 2, and
            // entry 2 to none.
            entry(i + 1, c.name, c.storage ? 1 : 2, i + 1 < children.size() ? i + 2 : kFree, kFree,
                  c.storage || c.data.empty() ? kEnd : c.firstSector, uint32_t(c.data.size()));
        }
        return out + dir + data;
    }
};

// Property set streams.
inline std::string Typed(uint16_t type, std::string value) {
    // The type takes two bytes and two zero bytes follow. Padding keeps the next property aligned:
    // a 2-byte value gives 6 bytes, stored as 8.
    return Pad4(Le16(type) + Le16(0) + std::move(value));
}
inline std::string CodePageString(std::string bytes) {
    // The count covers the given bytes but not the padding, so a terminator is counted only if the
    // caller passes one.
    return Pad4(Le32(uint32_t(bytes.size())) + bytes);
}

struct SectionImage {
    // Must be exactly 16 bytes, since PropertySetImage reckons 20 bytes for each section's id and
    // offset.
    std::string formatId;                                      // 16 bytes
    std::vector<std::pair<uint32_t, std::string>> properties;  // id, stored value
    std::string Build() const {
        std::string body;
        std::string table;
        // Value offsets count from the start of the section: 8 bytes of size and count, then 8 per
        // property. With two properties the first value is at 24.
        const uint32_t start = 8 + 8 * uint32_t(properties.size());
        for (const auto& [id, value] : properties) {
            table += Le32(id) + Le32(start + uint32_t(body.size()));
            body += value;
        }
        std::string s = Le32(uint32_t(8 + table.size() + body.size())) +
                        Le32(uint32_t(properties.size())) + table + body;
        return s;
    }
};

inline std::string PropertySetImage(const std::vector<SectionImage>& sections) {
    std::string head = Le16(0xFFFE) + Le16(0) + Le32(0x00020005) + std::string(16, '\0') +
                       Le32(uint32_t(sections.size()));
    std::string bodies;
    // The fixed header is 28 bytes, so the first section starts at 48 when there is one and at 68
    // when there are two. Tests that patch an image rely on these numbers.
    const uint32_t start = uint32_t(head.size() + 20 * sections.size());
    for (const auto& s : sections) {
        head += s.formatId + Le32(start + uint32_t(bodies.size()));
        bodies += s.Build();
    }
    return head + bodies;
}

inline std::string FormatIdBytes(const unsigned char (&b)[16]) {
    return std::string(reinterpret_cast<const char*>(b), 16);
}

// Zip archives: members stored or deflated, with their CRC-32.
struct ZipImage {
    struct Member {
        std::string name;
        std::string data;
        bool deflate = false;
        uint16_t flags = 0;
        // Overrides for damage: sizes written in the directory.
        int64_t claimedSize = -1;
        // Negative means the true value. The 64-bit type leaves the full 32-bit range open to
        // claims, which go into the local header as well as the directory.
        int64_t claimedCrc = -1;
    };
    std::vector<Member> members;

    ZipImage& Add(std::string name, std::string data, bool deflate = false) {
        members.push_back({std::move(name), std::move(data), deflate});
        return *this;
    }
    std::string Build() const {
        std::string out, dir;
        for (const auto& m : members) {
            std::string packed = m.data;
            if (m.deflate) {
                libdeflate_compressor* c = libdeflate_alloc_compressor(6);
                packed.resize(libdeflate_deflate_compress_bound(c, m.data.size()));
                // The buffer was sized to the worst case, so this call fits and returns the real
                // length to shrink to.
                packed.resize(libdeflate_deflate_compress(c, m.data.data(), m.data.size(),
                                                          packed.data(), packed.size()));
                libdeflate_free_compressor(c);
            }
            const uint32_t crc = m.claimedCrc >= 0
                                     ? uint32_t(m.claimedCrc)
                                     : libdeflate_crc32(0, m.data.data(), m.data.size());
            const uint32_t size =
                m.claimedSize >= 0 ? uint32_t(m.claimedSize) : uint32_t(m.data.size());
            const uint16_t method = m.deflate ? 8 : 0;
            // Taken before the member is appended, because the directory entry must point at its
            // local header.
            const uint32_t offset = uint32_t(out.size());
            out += Le32(0x04034b50) + Le16(20) + Le16(m.flags) + Le16(method) + Le32(0) +
                   Le32(crc) + Le32(uint32_t(packed.size())) + Le32(size) +
                   Le16(uint16_t(m.name.size())) + Le16(0) + m.name + packed;
            dir += Le32(0x02014b50) + Le16(20) + Le16(20) + Le16(m.flags) + Le16(method) + Le32(0) +
                   Le32(crc) + Le32(uint32_t(packed.size())) + Le32(size) +
                   Le16(uint16_t(m.name.size())) + Le16(0) + Le16(0) + Le16(0) + Le16(0) + Le32(0) +
                   Le32(offset) + m.name;
        }
        const uint32_t dirOffset = uint32_t(out.size());
        out += dir;
        out += Le32(0x06054b50) + Le16(0) + Le16(0) + Le16(uint16_t(members.size())) +
               Le16(uint16_t(members.size())) + Le32(uint32_t(dir.size())) + Le32(dirOffset) +
               Le16(0);
        return out;
    }
};

}  // namespace kelvane::testing
