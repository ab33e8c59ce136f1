#pragma once
// Whole-file reads, crash-safe replacement of a file, and the advisory lock
// that keeps two instances from mixing their writes. Paths are the bytes the
// kernel takes.
#include <string>
#include <string_view>

#include "platform/result.h"

namespace kelvane::platform {

enum class PathKind { Missing, File, Folder, Other };

// What the path names, following symbolic links.
PathKind GetPathKind(const std::string& path);

// The whole content of a regular file. Error number ENOENT when it does not
// exist, EISDIR for a folder, EINVAL for a FIFO, device or socket.
Result<std::string> ReadFileBytes(const std::string& path);

// Replaces the content of path with bytes so that a crash leaves either the
// old or the new content, never a mix: a temporary file in the same folder is
// written, flushed to disk and renamed over path. A symbolic link is followed,
// so the file it names is replaced. An existing file keeps its permissions; a
// new one gets newFileMode (less the umask). A file that exists but may not be
// written (no write permission at all) is refused with EACCES, as an in-place
// write would be.
Result<bool> ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                                   unsigned newFileMode = 0666);

// Creates folder and its missing parents (mode less the umask).
Result<bool> MakeFolders(const std::string& folder, unsigned mode = 0700);

// Removes one file (not a folder).
Result<bool> RemoveFile(const std::string& path);
// Removes a folder when it is empty; false otherwise.
bool RemoveEmptyFolder(const std::string& folder);

// Advisory lock on a folder (flock on the folder itself, which renames inside
// it never replace). Shared for readers, exclusive for writers. Released when
// the object goes. A folder removed and made again while we waited is locked
// anew, so two holders never meet on different incarnations of it.
class FolderLock {
public:
    enum class Kind { Shared, Exclusive };
    FolderLock() = default;
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

    // Blocks until the lock is held. Fails when the folder does not exist.
    static Result<FolderLock> Acquire(const std::string& folder, Kind kind);
    bool Held() const { return m_fd >= 0; }
    void Release();

private:
    explicit FolderLock(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

// The folder part of a path ("" when it has no "/", "/" for "/x").
std::string ParentFolder(const std::string& path);

}  // namespace kelvane::platform

namespace kelvane::platform {

// Whether ReplaceFileAtomically(path, ...) may succeed: an existing regular
// file with write permission, or a missing one in a writable folder.
bool CanReplaceFile(const std::string& path);

}  // namespace kelvane::platform
