#pragma once
// Sequential reading of one regular file's bytes, for the checksums.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/result.h"
#include "os/descriptor.h"

namespace kelvane::os {

class FileReader {
public:
    FileReader() = default;

    // Opens path for reading when it is a regular file. The open does not
    // block and the descriptor is checked before any read, so a FIFO, device
    // or socket that took the path's place since the walk is never read
    // (the error is then a format error).
    static Result<FileReader> OpenRegular(const std::string& path);

    // The file's size when it was opened (it may change while it is read).
    uint64_t Size() const { return m_size; }
    // Tells the kernel the file is read once from start to end.
    void AdviseSequential();
    // Up to n bytes; 0 at the end of the file. Interrupted reads are retried.
    Result<std::size_t> Read(void* buffer, std::size_t n);
    // Up to n bytes from offset, fewer only at the end of the file; the
    // position Read uses is left as it is. Several threads may read at once.
    Result<std::size_t> ReadAt(uint64_t offset, void* buffer, std::size_t n) const;

private:
    Descriptor m_file;
    uint64_t m_size = 0;
};

}  // namespace kelvane::os

namespace kelvane::os {
// Whether an st_mode value (DirEntry::mode) is that of a regular file.
bool IsRegularFileMode(uint32_t mode);
}  // namespace kelvane::os
