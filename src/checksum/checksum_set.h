#pragma once
// The run's checksum calculators: one per distinct checksum head. A file is
// read once, in blocks, and every selected checksum is fed from each block.
#include <array>
#include <optional>
#include <string>

#include "platform/file_system.h"

namespace kelvane {

enum class ChecksumKind { CRC16 = 0, CRC32, MD2, MD4, MD5, SHA };
inline constexpr std::size_t kChecksumKinds = 6;

// The checksum texts of one row; nullopt when the run has no calculator of
// that kind or the file could not be read (the field is then empty).
using ChecksumTexts = std::array<std::optional<std::string>, kChecksumKinds>;

class ChecksumSet {
public:
    // Adds the calculator of a kind; a second add of the same kind is ignored.
    // Returns false when the calculator cannot be created.
    bool Add(ChecksumKind kind);
    bool Has(ChecksumKind kind) const { return m_present[std::size_t(kind)]; }
    bool Empty() const;

    // Checksums of the file at path (entry as the search reported it).
    // Directories and special files are not opened; an unreadable file gives
    // nullopt for every kind.
    void ComputeFile(const std::string& path, const platform::DirEntry& entry,
                     ChecksumTexts& out) const;

private:
    std::array<bool, kChecksumKinds> m_present{};
};

}  // namespace kelvane
