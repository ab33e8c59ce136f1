#include "os/file_reader.h"

#include <sys/stat.h>

#include <utility>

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

void FileReader::AdviseSequential() { m_file.AdviseSequential(); }

Result<std::size_t> FileReader::Read(void* buffer, std::size_t n) { return m_file.Read(buffer, n); }

Result<std::size_t> FileReader::ReadAt(uint64_t offset, void* buffer, std::size_t n) const {
    return m_file.ReadAt(offset, buffer, n);
}

}  // namespace kelvane::os

namespace kelvane::os {
bool IsRegularFileMode(uint32_t mode) { return S_ISREG(mode); }
}  // namespace kelvane::os
