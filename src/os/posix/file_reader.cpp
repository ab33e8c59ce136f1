#include "os/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "os/locale_text.h"

namespace kelvane::os {

Result<FileReader> FileReader::OpenRegular(const std::string& path) {
    DescriptorStatus status;
    auto file = Descriptor::OpenRegularFile(path, status);
    if (!file) return file.error();
    FileReader reader;
    reader.m_file = std::move(file.value());
    reader.m_size = status.size;
    return reader;
}

Result<FileFolder> FileFolder::Open(const std::string& path) {
    // O_PATH: only a handle to look names up in; listing permission is not
    // needed.
    auto folder = Descriptor::Open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (!folder) return folder.error();
    FileFolder out;
    out.m_folder = std::move(folder.value());
    return out;
}

Result<FileReader> FileReader::OpenRegularIn(const FileFolder& folder, const std::string& name) {
    const SystemPath systemName(name);
    int fd;
    // The flags and the check of OpenRegularFile: a FIFO does not make the
    // open wait, and only a regular file is read.
    do
        fd = ::openat(folder.m_folder.Get(), systemName.c_str(),
                      O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return LastError();
    FileReader reader;
    reader.m_file = Descriptor(fd);
    auto st = reader.m_file.Status();
    if (!st) return st.error();
    if (!S_ISREG(st->mode)) return FormatError("not a regular file");
    reader.m_size = st->size;
    return reader;
}

void FileReader::AdviseSequential() { m_file.AdviseSequential(); }

Result<std::size_t> FileReader::Read(void* buffer, std::size_t n) { return m_file.Read(buffer, n); }

Result<std::size_t> FileReader::ReadAt(uint64_t offset, void* buffer, std::size_t n) const {
    return m_file.ReadAt(offset, buffer, n);
}

}  // namespace kelvane::os

namespace kelvane::os {
bool IsRegularFileMode(uint32_t mode) { return S_ISREG(mode); }
}  // namespace kelvane::os
