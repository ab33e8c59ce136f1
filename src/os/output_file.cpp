// The buffer of the output file, the same on every system; opening it is
// the system's.
#include "os/output_file.h"

#include <cerrno>

#include "os/system_error.h"

namespace kelvane::os {

// A size of 0 is raised to 1, so the capacity is never zero.
OutputFile::OutputFile(std::size_t bufferBytes) : m_capacity(bufferBytes ? bufferBytes : 1) {}

OutputFile::~OutputFile() {
    if (m_file.IsOpen()) (void)Flush();
}

Error ListInUse(Error lockError) {
    lockError.cause = SystemCause::InUse;
    lockError.description = "in use: another run is writing this list";
    return lockError;
}

Error OutputFile::Named(Error error) const {
    error.description = m_path + ": " + error.description;
    return error;
}

Result<void> OutputFile::Write(std::string_view bytes) {
    if (!m_file.IsOpen()) return ErrorFromNumber(EBADF);
    // Bytes that exactly fill the buffer still fit. With a capacity of 10 and 8 bytes held, 5 more
    // make 13, so the 8 are flushed first and the 5 buffered; 12 more would go straight to the
    // file after that flush, which keeps the bytes in order.
    if (m_buffer.size() + bytes.size() > m_capacity) {
        auto r = Flush();
        if (!r) return r;
        if (bytes.size() >= m_capacity) {
            auto w = m_file.WriteAll(bytes.data(), bytes.size());
            if (!w) return Named(w.error());
            return {};
        }
    }
    m_buffer.append(bytes);
    return {};
}

Result<void> OutputFile::Flush() {
    if (!m_file.IsOpen()) return ErrorFromNumber(EBADF);
    if (m_buffer.empty()) return {};
    auto r = m_file.WriteAll(m_buffer.data(), m_buffer.size());
    m_buffer.clear();  // what could not be written is not offered again
    if (!r) return Named(r.error());
    return {};
}

Result<void> OutputFile::Close() {
    if (!m_file.IsOpen()) return {};
    auto flushed = Flush();
    // The descriptor is closed even when the flush failed, and the flush's error, being the
    // earlier one, is the one returned. A second call finds the file closed and succeeds.
    auto closed = m_file.CloseReporting();
    if (!flushed) return flushed;
    if (!closed) return Named(closed.error());
    return {};
}

}  // namespace kelvane::os
