#include "os/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace kelvane::os {

long FileReader::ThisOpener() { return long(::gettid()); }

Result<FileReader> FileReader::OpenedAgain() const {
    // The opener's own table, seen through /proc: a new open of the same
    // file, not a lookup of its name.
    const std::string path =
        "/proc/self/task/" + std::to_string(m_opener) + "/fd/" + std::to_string(m_file.Get());
    auto file = Descriptor::Open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (!file) return file.error();
    FileReader reader;
    reader.m_file = std::move(file.value());
    reader.m_size = m_size;
    reader.m_opener = long(::gettid());
    return reader;
}

Result<FileFolder> FileFolder::Open(const std::string& path, WalkBase* tree) {
    // O_PATH: only a handle to look names up in; listing permission is not
    // needed.
    auto folder = tree ? tree->OpenFileFolder(path)
                       : Descriptor::Open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (!folder) return folder.error();
    FileFolder out;
    out.m_folder = std::move(folder.value());
    out.m_tree = tree;
    if (tree) out.m_path = path;
    return out;
}

}  // namespace kelvane::os

namespace kelvane::os {
bool IsRegularFileMode(uint32_t mode) { return S_ISREG(mode); }
}  // namespace kelvane::os
