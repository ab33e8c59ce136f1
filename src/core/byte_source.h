#pragma once
// Random access to the bytes of a file or of a buffer, for the readers of
// file formats: they ask for the few ranges they need instead of loading a
// whole (possibly huge) file.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/result.h"

namespace kelvane {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Total length in bytes.
    virtual uint64_t Size() const = 0;
    // Copies exactly n bytes at offset into dst. A range that does not lie
    // wholly inside the source is a format error (the reader followed a
    // damaged offset); a failed read keeps the system's error.
    [[nodiscard]] virtual Result<void> ReadAt(uint64_t offset, void* dst, std::size_t n) = 0;

    // Reads n bytes at offset into out, as ReadAt.
    [[nodiscard]] Result<void> ReadVector(uint64_t offset, std::size_t n,
                                          std::vector<uint8_t>& out);
};

// A view of bytes held by the caller (fuzzers, tests).
class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    uint64_t Size() const override { return m_bytes.size(); }
    Result<void> ReadAt(uint64_t offset, void* dst, std::size_t n) override;

private:
    std::span<const uint8_t> m_bytes;
};

}  // namespace kelvane
