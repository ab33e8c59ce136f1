#pragma once
// Sequential reading of one regular file's bytes, for the checksums.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/result.h"
#include "os/descriptor.h"
#include "os/file_identity.h"
#include "os/walk_base.h"

namespace kelvane::os {

// A folder held open so that the files in it are opened by name: the kernel
// then looks up one name instead of walking the whole path for each file.
// A descriptor belongs to the thread's descriptor table (workers each have
// their own), so a FileFolder is used on the thread that opened it.
class FileFolder {
public:
    FileFolder() = default;
    // Needs search permission on the folder only, as opening its files by
    // full path does. tree (when given): the calling thread's hold on the
    // walk's top; the folder is reached beneath it, and its files are opened
    // as WalkBase::OpenRegularFileIn opens them.
    static Result<FileFolder> Open(const std::string& path, WalkBase* tree = nullptr);
    bool IsOpen() const { return m_folder.IsOpen(); }
    // The identity of the regular file called name in this folder, looked
    // up without opening it; nothing when name is no regular file (a link
    // included, whose target may change without the link) or cannot be
    // looked at.
    std::optional<FileIdentity> Identify(const std::string& name) const;

private:
    friend class FileReader;
    Descriptor m_folder;
    std::string m_path;
    WalkBase* m_tree = nullptr;
};

class FileReader {
public:
    FileReader() = default;

    // Opens path for reading when it is a regular file. The open does not
    // block and the descriptor is checked before any read, so a FIFO, device
    // or socket that took the path's place since the walk is never read
    // (the error is then a format error). tree (when given): the calling
    // thread's hold on the walk's top, beneath which the file is opened
    // (WalkBase::OpenRegularFile); none: by the path as it is.
    static Result<FileReader> OpenRegular(const std::string& path, WalkBase* tree = nullptr);
    // The same for the file called name (a listing's name, converted for the
    // kernel as paths are) in folder.
    static Result<FileReader> OpenRegularIn(const FileFolder& folder, const std::string& name);

    // The identity of the open file now (after its bytes were read: the
    // file they came from, and whether it changed since), without looking
    // up its name; nothing when it cannot be had.
    std::optional<FileIdentity> Identify() const;
    // The file's size when it was opened (it may change while it is read).
    uint64_t Size() const { return m_size; }
    // Tells the kernel the file is read once from start to end.
    void AdviseSequential();
    // Up to n bytes; 0 at the end of the file. Interrupted reads are retried.
    Result<std::size_t> Read(void* buffer, std::size_t n);
    // Up to n bytes from offset, fewer only at the end of the file; the
    // position Read uses is left as it is. Several threads may read at once.
    Result<std::size_t> ReadAt(uint64_t offset, void* buffer, std::size_t n) const;
    // The same open file for the calling thread, whose descriptor table may
    // be its own (a pool thread): opened again through the descriptor of
    // the thread that opened it, so it is this file whatever its path names
    // now. Fails where the system does not allow it.
    Result<FileReader> OpenedAgain() const;

private:
    // The reader of a file opened as a regular one, or the open's error.
    static Result<FileReader> Of(Result<Descriptor> file, const DescriptorStatus& status);
    // The thread whose descriptor table holds what this thread opens (0
    // where all threads share one table).
    static long ThisOpener();

    Descriptor m_file;
    uint64_t m_size = 0;
    long m_opener = 0;  // the thread whose descriptor table holds m_file
};

}  // namespace kelvane::os

namespace kelvane::os {
// Whether an st_mode value (DirEntry::mode) is that of a regular file.
bool IsRegularFileMode(uint32_t mode);
}  // namespace kelvane::os
