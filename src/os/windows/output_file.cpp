#include "os/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <utility>

#include "os/windows/file_handles.h"

namespace kelvane::os {

OutputFile::OutputFile(std::size_t bufferBytes) : m_capacity(bufferBytes ? bufferBytes : 1) {}

OutputFile::~OutputFile() {
    if (m_file.IsOpen()) (void)Flush();
}

Error OutputFile::Named(Error error) const {
    error.description = m_path + ": " + error.description;
    return error;
}

Result<void> OutputFile::Open(const std::string& path, OpenMode mode) {
    if (m_file.IsOpen()) (void)Close();
    m_path = path;
    if (path.empty()) return windows::ErrorFromCode(ERROR_PATH_NOT_FOUND);
    // Appending asks for FILE_APPEND_DATA alone: every write lands at the
    // end, also beside another program appending to the same list.
    auto opened =
        mode == OpenMode::Append
            ? windows::OpenHandle(path, FILE_APPEND_DATA | SYNCHRONIZE | FILE_READ_ATTRIBUTES,
                                  OPEN_ALWAYS, 0)
            : windows::OpenHandle(path, GENERIC_WRITE, CREATE_ALWAYS, 0);
    if (!opened) return Named(opened.error());
    auto status = opened->Status();
    if (!status) return Named(status.error());
    const uint32_t type = status->mode & _S_IFMT;
    if (type != _S_IFREG && type != _S_IFCHR) {
        Error error = windows::ErrorFromCode(ERROR_INVALID_PARAMETER);
        error.description = "not a regular file, a character device or a pipe";
        return Named(error);
    }
    m_file = std::move(opened.value());
    m_atStart = type != _S_IFREG || status->size == 0;
    m_buffer.clear();
    m_buffer.reserve(m_capacity);
    return {};
}

Result<void> OutputFile::Write(std::string_view bytes) {
    if (!m_file.IsOpen()) return windows::ErrorFromCode(ERROR_INVALID_HANDLE);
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
    if (!m_file.IsOpen()) return windows::ErrorFromCode(ERROR_INVALID_HANDLE);
    if (m_buffer.empty()) return {};
    auto r = m_file.WriteAll(m_buffer.data(), m_buffer.size());
    m_buffer.clear();  // what could not be written is not offered again
    if (!r) return Named(r.error());
    return {};
}

Result<void> OutputFile::Close() {
    if (!m_file.IsOpen()) return {};
    auto flushed = Flush();
    auto closed = m_file.CloseReporting();
    if (!flushed) return flushed;
    if (!closed) return Named(closed.error());
    return {};
}

}  // namespace kelvane::os
