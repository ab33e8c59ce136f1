/*
 * Sets up readers and folders: a reader is opened again by duplicating its handle and copying its
 * known size, and a folder is opened either directly or by the walk it belongs to.
 */
#include "os/file_reader.h"

#include <sys/stat.h>

#include <utility>

#include "os/windows/file_handles.h"

namespace kelvane::os {

long FileReader::ThisOpener() { return 0; }

// A handle serves every thread: a copy of it reads on its own.
Result<FileReader> FileReader::OpenedAgain() const {
    auto copy = m_file.Duplicate();
    if (!copy) return copy.error();
    FileReader reader;
    reader.m_file = std::move(copy.value());
    reader.m_size = m_size;
    return reader;
}

Result<FileFolder> FileFolder::Open(const std::string& path, WalkBase* tree) {
    // With a tree, the walk decides how the folder is opened; without one, links are followed.
    auto folder = tree ? tree->OpenFileFolder(path) : windows::OpenFolderHandle(path, false);
    if (!folder) return folder.error();
    FileFolder out;
    out.m_folder = std::move(folder.value());
    out.m_tree = tree;
    // Identify later builds the full path of a file from this.
    out.m_path = path;
    return out;
}

bool IsRegularFileMode(uint32_t mode) { return (mode & _S_IFMT) == _S_IFREG; }

}  // namespace kelvane::os
