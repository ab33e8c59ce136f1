#pragma once
// Random access to the bytes of a file or of a buffer, for the readers of
// file formats: they ask for the few ranges they need instead of loading a
// whole (possibly huge) file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/descriptor.h"
#include "platform/result.h"

namespace kelvane::platform {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Total length in bytes.
    virtual uint64_t Size() const = 0;
    // Copies exactly n bytes at offset into dst; false when the range does not
    // lie wholly inside the source or the read fails.
    virtual bool ReadAt(uint64_t offset, void* dst, std::size_t n) = 0;

    // Reads n bytes at offset into out; false when out of range or the read
    // fails.
    bool ReadVector(uint64_t offset, std::size_t n, std::vector<uint8_t>& out);
};

// A view of bytes held by the caller (fuzzers, tests).
class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    uint64_t Size() const override { return m_bytes.size(); }
    bool ReadAt(uint64_t offset, void* dst, std::size_t n) override;

private:
    std::span<const uint8_t> m_bytes;
};

// A regular file opened read-only. Small reads go through two kept blocks:
// the file's first bytes (every format reader starts with headers there) and
// a window around the last read elsewhere (directory walks read many small
// records close together), so a walk costs a few system calls, not one per
// record.
class FileByteSource final : public ByteSource {
public:
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;

    // Fails for a missing or unreadable path and for anything that is not a
    // regular file (directories, devices, FIFOs must never be read).
    static Result<std::unique_ptr<FileByteSource>> Open(const std::string& path);

    uint64_t Size() const override { return m_size; }
    bool ReadAt(uint64_t offset, void* dst, std::size_t n) override;

private:
    FileByteSource(Descriptor file, uint64_t size) : m_file(std::move(file)), m_size(size) {}
    Descriptor m_file;
    uint64_t m_size = 0;
    bool Fill(std::vector<uint8_t>& buf, uint64_t offset, std::size_t n);

    std::vector<uint8_t> m_head;  // the first bytes of the file, read once
    bool m_headRead = false;
    std::vector<uint8_t> m_window;
    uint64_t m_windowOffset = 0;
};

}  // namespace kelvane::platform
