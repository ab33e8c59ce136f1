/*
 * Opens a regular file by path, or by name in an open folder, and passes reads on to its
 * descriptor. Both ways of opening end in Of, which turns an open's result into a reader or its
 * error.
 */
#include "os/file_reader.h"

#include <utility>

namespace kelvane::os {

// The open must have finished before this call, since it is what fills status.
Result<FileReader> FileReader::Of(Result<Descriptor> file, const DescriptorStatus& status) {
    if (!file) return file.error();
    FileReader reader;
    reader.m_file = std::move(file.value());
    reader.m_size = status.size;
    // A descriptor number means something only in the table it was opened in, so the opening
    // thread is recorded with it.
    reader.m_opener = ThisOpener();
    return reader;
}

Result<FileReader> FileReader::OpenRegular(const std::string& path, WalkBase* tree) {
    DescriptorStatus status;
    auto file =
        tree ? tree->OpenRegularFile(path, status) : Descriptor::OpenRegularFile(path, status);
    return Of(std::move(file), status);
}

Result<FileReader> FileReader::OpenRegularIn(const FileFolder& folder, const std::string& name) {
    DescriptorStatus status;
    // With a tree, the folder's path goes along with its descriptor; without one, the descriptor
    // and name are enough.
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

}  // namespace kelvane::os
