#pragma once
// A regular file as a ByteSource, for the readers of file formats.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/byte_source.h"
#include "core/result.h"
#include "os/descriptor.h"
#include "os/walk_base.h"

namespace kelvane::os {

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
    // regular file (directories, devices, FIFOs must never be read). tree
    // (when given): the calling thread's hold on the walk's top, beneath
    // which the file is opened (WalkBase::OpenRegularFile).
    static Result<std::unique_ptr<FileByteSource>> Open(const std::string& path,
                                                        WalkBase* tree = nullptr);

    uint64_t Size() const override { return m_size; }
    Result<void> ReadAt(uint64_t offset, void* dst, std::size_t n) override;

private:
    FileByteSource(Descriptor file, uint64_t size) : m_file(std::move(file)), m_size(size) {}
    Descriptor m_file;
    uint64_t m_size = 0;
    Result<void> Fill(std::vector<uint8_t>& buf, uint64_t offset, std::size_t n);

    std::vector<uint8_t> m_head;  // the first bytes of the file, read once
    bool m_headRead = false;
    std::vector<uint8_t> m_window;
    uint64_t m_windowOffset = 0;
};

}  // namespace kelvane::os
