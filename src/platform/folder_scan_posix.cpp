/*
 * Lists a folder through an open descriptor, so that entries, and subfolders while one is held,
 * are reached relative to that folder. Opening by path or as a child ends in the same step, which
 * takes over the raw descriptor and notes the folder's device and inode. The listing gives the
 * same pair for entries it can resolve, so folders can be compared by identity. An object owns its
 * descriptor, and -1 means it holds none.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/folder_scan.h"

namespace kelvane::platform {

FolderScan::FolderScan(FolderScan&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_device(other.m_device), m_inode(other.m_inode) {}

FolderScan& FolderScan::operator=(FolderScan&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_device = other.m_device;
        m_inode = other.m_inode;
    }
    return *this;
}

FolderScan::~FolderScan() { Close(); }

void FolderScan::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

Result<FolderScan> FolderScan::FromDescriptor(int fd) {
    // A negative fd is a failed open handed straight in, so errno must still be the one that call
    // left.
    if (fd < 0) return LastError();
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        // Taken before close, which may overwrite errno.
        Error e = LastError();
        ::close(fd);
        return e;
    }
    FolderScan scan;
    scan.m_fd = fd;
    scan.m_device = st.st_dev;
    scan.m_inode = st.st_ino;
    return scan;
}

Result<FolderScan> FolderScan::Open(const std::string& path) {
    return FromDescriptor(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

Result<FolderScan> FolderScan::OpenChild(const std::string& name,
                                         const std::string& fullPath) const {
    if (m_fd >= 0)
        return FromDescriptor(::openat(m_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return Open(fullPath);
}

bool FolderScan::ReadAll(std::vector<ScanEntry>& out) {
    out.clear();
    if (m_fd < 0) return false;
    // fdopendir takes the descriptor; keep ours for the children.
    int listFd = ::dup(m_fd);
    if (listFd < 0) return false;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return false;
    }
    bool ok = true;
    for (;;) {
        // readdir returns null both at the end and on an error; errno, cleared before the call,
        // tells them apart.
        errno = 0;
        dirent* d = ::readdir(dir);
        if (!d) {
            ok = errno == 0;
            break;
        }
        const char* n = d->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        ScanEntry e;
        e.name = n;
        struct stat st;
        // Follows links, so a link to a folder counts as a folder and carries its target's device
        // and inode.
        if (::fstatat(m_fd, n, &st, 0) == 0) {
            e.isDirectory = S_ISDIR(st.st_mode);
            e.size = e.isDirectory ? 0 : uint64_t(st.st_size);
            e.device = st.st_dev;
            e.inode = st.st_ino;
            // The second fstatat, for file systems that give no d_type, overwrites st, so the
            // target's fields must be copied out before it.
            e.isLink = d->d_type == DT_LNK ||
                       (d->d_type == DT_UNKNOWN &&
                        ::fstatat(m_fd, n, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode));
        } else if (::fstatat(m_fd, n, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            // A dangling link: a file of no size.
            e.isLink = true;
        } else {
            continue;  // gone since the listing
        }
        out.push_back(std::move(e));
    }
    ::closedir(dir);
    return ok;
}

}  // namespace kelvane::platform
