/*
 * Reads whole files, replaces a file's content by writing a temporary file and renaming it, and
 * locks folders with flock. A replacement resolves links, checks the old file, fills and flushes a
 * temporary beside it, renames that over the target and then flushes the folder; the old content
 * stays untouched until the rename. Errors taken from errno are captured before any cleanup call
 * that could change it. Replacing takes no lock by itself, so callers that need to exclude other
 * writers hold a FolderLock around the whole update.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/atomic_file.h"

namespace kelvane::platform {

namespace {

int RetryOpen(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do fd = ::open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// write may accept only part of the data: if it takes 4096 of 10000 bytes, the loop goes on with
// the remaining 5904. On false, errno is still that of the failed write, which the caller reads
// with LastError().
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// The file a symbolic link finally names (the path itself when it is none or
// the link dangles), so that replacing it keeps the link in place.
std::string FollowLinks(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    // realpath resolves the whole chain of links, so the temporary file is later made in the
    // folder of the final file, where the rename stays within one folder. Given a null buffer it
    // allocates the result, which must be freed here.
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string out(real);
    std::free(real);
    return out;
}

// The process id keeps processes apart and the atomic counter keeps threads apart. Process 812
// replacing a.txt first tries a.txt.tmp-812-0-0; a leftover of that name is detected by O_EXCL at
// the open.
std::string TempName(const std::string& target, int attempt) {
    static std::atomic<unsigned> counter{0};
    return target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(attempt);
}

}  // namespace

PathKind GetPathKind(const std::string& path) {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return PathKind::Missing;
    if (S_ISREG(st.st_mode)) return PathKind::File;
    if (S_ISDIR(st.st_mode)) return PathKind::Folder;
    return PathKind::Other;
}

// Purely textual: "a/b.txt" gives "a", and a final slash counts as a separator, so "/a/b/" gives
// "/a/b".
std::string ParentFolder(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return "";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

Result<std::string> ReadFileBytes(const std::string& path) {
    // Non-blocking open and regular files only: a FIFO without a writer
    // would hang the open, a device such as /dev/zero would never end.
    int fd = RetryOpen(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return LastError();
    struct stat st;
    if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ErrorFromNumber(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    }
    std::string out;
    char buf[65536];
    // Reads until end of file instead of relying on st_size, which is 0 for many files under /proc
    // and goes stale when a file grows.
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            Error e = LastError();
            ::close(fd);
            return e;
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

Result<bool> ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                                   unsigned newFileMode) {
    if (path.empty()) return ErrorFromNumber(ENOENT);
    const std::string target = FollowLinks(path);
    struct stat old;
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists) {
        if (!S_ISREG(old.st_mode)) return ErrorFromNumber(S_ISDIR(old.st_mode) ? EISDIR : EINVAL);
        // A read-only file stays read-only, even for root and even though the
        // rename alone would be allowed by the folder's permissions.
        if ((old.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0)
            return ErrorFromNumber(EACCES);
    }

    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = TempName(target, attempt);
        // While an existing file is being replaced, the temporary is private to its owner until
        // fchmod below copies the old permissions.
        fd = RetryOpen(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                       exists ? 0600 : static_cast<mode_t>(newFileMode));
        // Only a name already taken is worth another attempt; other errors would come back each
        // time.
        if (fd < 0 && errno != EEXIST) return LastError();
    }
    if (fd < 0) return ErrorFromNumber(EEXIST);

    // The error is passed in by the caller, so it is read before close and unlink can overwrite
    // errno. fd is -1 once it has been closed, which prevents a second close.
    auto fail = [&](Error e) -> Result<bool> {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        return e;
    };
    if (exists) {
        // fchmod ignores the umask, so an old mode of 0664 stays 0664 even under umask 022.
        if (::fchmod(fd, old.st_mode & 07777) != 0) return fail(LastError());
        // Keep the owner where we may (root editing a user's file); failure is harmless.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            }
        }
    }
    if (!WriteAll(fd, bytes)) return fail(LastError());
    // The data must be on disk before the rename; otherwise a crash could leave the new name
    // pointing at incomplete content.
    if (::fsync(fd) != 0) return fail(LastError());
    if (::close(fd) != 0) {
        // Linux releases the descriptor even when close reports an error, and another thread may
        // already have been given the number.
        fd = -1;
        return fail(LastError());
    }
    fd = -1;
    if (::rename(temp.c_str(), target.c_str()) != 0) return fail(LastError());

    // The rename itself reaches the disk with the folder's entry.
    std::string folder = ParentFolder(target);
    int dirFd =
        RetryOpen(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new content is already in place here, so a failure to open or flush the folder is not
    // reported.
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

// Works through the prefixes from left to right: "/a/b" skips the empty one, then makes "/a" and
// "/a/b". An empty folder name succeeds without doing anything.
Result<bool> MakeFolders(const std::string& folder, unsigned mode) {
    if (folder.empty()) return true;
    std::string partial;
    size_t pos = 0;
    while (pos <= folder.size()) {
        size_t slash = folder.find('/', pos);
        if (slash == std::string::npos) slash = folder.size();
        partial = folder.substr(0, slash);
        pos = slash + 1;
        if (partial.empty()) continue;  // the leading "/"
        if (::mkdir(partial.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
            return LastError();
    }
    // EEXIST above is also what mkdir gives for a plain file of that name, so the final path is
    // checked to be a folder.
    if (GetPathKind(folder) != PathKind::Folder) return ErrorFromNumber(ENOTDIR);
    return true;
}

Result<bool> RemoveFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0) return LastError();
    return true;
}

bool RemoveEmptyFolder(const std::string& folder) { return ::rmdir(folder.c_str()) == 0; }

FolderLock::FolderLock(FolderLock&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        Release();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

FolderLock::~FolderLock() { Release(); }

void FolderLock::Release() {
    // A flock belongs to the open file description, which a forked child may share; the explicit
    // unlock frees it even while such a copy stays open.
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
        m_fd = -1;
    }
}

Result<FolderLock> FolderLock::Acquire(const std::string& folder, Kind kind) {
    for (;;) {
        int fd = RetryOpen(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return LastError();
        int rc;
        do rc = ::flock(fd, kind == Kind::Exclusive ? LOCK_EX : LOCK_SH);
        while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            Error e = LastError();
            ::close(fd);
            return e;
        }
        // The folder may have been removed (and made again) while we waited.
        struct stat held, now;
        if (::fstat(fd, &held) == 0 && ::stat(folder.c_str(), &now) == 0 &&
            held.st_dev == now.st_dev && held.st_ino == now.st_ino)
            return FolderLock(fd);
        ::close(fd);
        // The path now names another folder, so the loop opens and locks that one. If it names
        // nothing, the wait ends with the error from stat.
        if (::stat(folder.c_str(), &now) != 0) return LastError();
    }
}

}  // namespace kelvane::platform

namespace kelvane::platform {

bool CanReplaceFile(const std::string& path) {
    if (path.empty()) return false;
    const std::string target = FollowLinks(path);
    struct stat st;
    if (::stat(target.c_str(), &st) == 0)
        return S_ISREG(st.st_mode) && (st.st_mode & 0222) != 0 &&
               ::access(target.c_str(), W_OK) == 0;
    std::string folder = ParentFolder(target);
    if (folder.empty()) folder = ".";
    // Adding an entry to a folder needs both write and search permission. The answer can be out of
    // date by the time of the replacement, whose own errors still have to be handled.
    return GetPathKind(folder) == PathKind::Folder && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace kelvane::platform
