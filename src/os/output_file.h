#pragma once
// A file written front to back through one large buffer; every failure of
// the system (open, write, close) is reported with its error number, and its
// description begins with the path ("path: No space left on device").
#include <string>
#include <string_view>

#include "core/result.h"
#include "os/descriptor.h"

namespace kelvane::os {

enum class OpenMode { Replace, Append };

class OutputFile {
public:
    explicit OutputFile(std::size_t bufferBytes = 1 << 20);
    ~OutputFile();  // closes without reporting; call Close() to learn the outcome
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Replace: created when missing, emptied when it exists. Append: created
    // when missing, written after the existing content. The open never
    // waits: the path must be a regular file or a character device
    // (/dev/stdout on a terminal, /dev/null), or a pipe that some process
    // reads already (a FIFO without a reader fails at once with ENXIO);
    // anything else fails with EINVAL before a byte is written.
    // A regular file has one writer: it is locked for this object until
    // Close() before it is emptied or written to, and one that another
    // writer holds fails at once with SystemCause::InUse, left as it was.
    // (Devices and pipes are not locked: two jobs may well share /dev/null.)
    Result<void> Open(const std::string& path, OpenMode mode);
    // Buffered; a failure is that of the write(2) that flushed the buffer.
    Result<void> Write(std::string_view bytes);
    Result<void> Flush();
    // Flushes and closes; a failure of either is reported. Safe to call twice.
    Result<void> Close();
    bool IsOpen() const { return m_file.IsOpen(); }
    // Whether what is written first lands at the start of the file: a new or
    // emptied file, an empty one opened to append to, or a pipe or device.
    bool AtStart() const { return m_atStart; }

private:
    Error Named(Error error) const;

    std::string m_path;
    Descriptor m_file;
    std::string m_buffer;
    std::size_t m_capacity;
    bool m_atStart = false;
};

// The system's error of a lock that another writer holds, as the error of a
// list in use (SystemCause::InUse).
Error ListInUse(Error lockError);

}  // namespace kelvane::os
