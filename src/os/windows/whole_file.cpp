/*
 * Tells what kind of thing a path names and reads a regular file into memory in one go.
 */
#include "os/whole_file.h"

#include "os/windows/file_handles.h"
#include "os/windows/wide_path.h"

namespace kelvane::os {

PathKind GetPathKind(const std::string& path) {
    if (path.empty()) return PathKind::Missing;
    const DWORD a = ::GetFileAttributesW(windows::LongPath(path).c_str());
    // Any failure to get the attributes counts as Missing, also when access is denied.
    if (a == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
    return (a & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::Folder : PathKind::File;
}

Result<std::string> ReadFileBytes(const std::string& path) {
    DescriptorStatus status;
    auto file = Descriptor::OpenRegularFile(path, status);
    if (!file) return file.error();
    std::string bytes;
    char buffer[65536];
    // Reads until a read returns 0 bytes, so the size need not be known beforehand; an error
    // discards what was read so far.
    for (;;) {
        auto got = file->Read(buffer, sizeof buffer);
        if (!got) return got.error();
        if (got.value() == 0) break;
        bytes.append(buffer, got.value());
    }
    return bytes;
}

}  // namespace kelvane::os
