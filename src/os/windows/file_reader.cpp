#include "os/file_reader.h"

#include <sys/stat.h>

#include <utility>

#include "os/windows/file_handles.h"

namespace kelvane::os {

Result<FileReader> FileReader::Of(Result<Descriptor> file, const DescriptorStatus& status) {
    if (!file) return file.error();
    FileReader reader;
    reader.m_file = std::move(file.value());
    reader.m_size = status.size;
    return reader;
}

// A handle serves every thread: a copy of it reads on its own.
Result<FileReader> FileReader::OpenedAgain() const {
    auto copy = m_file.Duplicate();
    if (!copy) return copy.error();
    FileReader reader;
    reader.m_file = std::move(copy.value());
    reader.m_size = m_size;
    return reader;
}

Result<FileReader> FileReader::OpenRegular(const std::string& path, WalkBase* tree) {
    DescriptorStatus status;
    auto file =
        tree ? tree->OpenRegularFile(path, status) : Descriptor::OpenRegularFile(path, status);
    return Of(std::move(file), status);
}

Result<FileFolder> FileFolder::Open(const std::string& path, WalkBase* tree) {
    auto folder = tree ? tree->OpenFileFolder(path) : windows::OpenFolderHandle(path, false);
    if (!folder) return folder.error();
    FileFolder out;
    out.m_folder = std::move(folder.value());
    out.m_tree = tree;
    out.m_path = path;
    return out;
}

Result<FileReader> FileReader::OpenRegularIn(const FileFolder& folder, const std::string& name) {
    DescriptorStatus status;
    auto file = folder.m_tree
                    ? folder.m_tree->OpenRegularFileIn(folder.m_folder, folder.m_path, name, status)
                    : folder.m_folder.OpenRegularFileIn(name, status);
    return Of(std::move(file), status);
}

void FileReader::AdviseSequential() { m_file.AdviseSequential(); }

Result<std::size_t> FileReader::Read(void* buffer, std::size_t n) { return m_file.Read(buffer, n); }

Result<std::size_t> FileReader::ReadAt(uint64_t offset, void* buffer, std::size_t n) const {
    return m_file.ReadAt(offset, buffer, n);
}

bool IsRegularFileMode(uint32_t mode) { return (mode & _S_IFMT) == _S_IFREG; }

}  // namespace kelvane::os
