#include "os/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <utility>

#include "os/windows/file_handles.h"

namespace kelvane::os {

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

}  // namespace kelvane::os
