/*
 * Opens a folder and lists its entries with size, kind and device and inode numbers, either
 * directly or through a walk's tree. The factory functions all build the scan from an opened
 * descriptor, and a tree passed to the first scan is handed on to its children. ReadAll and
 * OpenChild both work relative to that held descriptor.
 */
#include "os/folder_scan.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <utility>

#include "os/linux/directory_listing.h"
#include "os/locale_text.h"

namespace kelvane::os {

// Takes the open's result whole, so a failed open and a failed status query reach the caller as
// the same kind of error.
Result<FolderScan> FolderScan::FromDescriptor(Result<Descriptor> opened) {
    if (!opened) return opened.error();
    auto st = opened->Status();
    if (!st) return st.error();
    FolderScan scan;
    scan.m_folder = std::move(opened.value());
    scan.m_device = st->device;
    scan.m_inode = st->inode;
    return scan;
}

Result<FolderScan> FolderScan::Open(const std::string& path, WalkBase* tree) {
    auto scan = FromDescriptor(tree ? tree->OpenFolder(path) : Descriptor::OpenFolder(path));
    // The path is kept only with a tree, since ReadAll needs it there to resolve links.
    if (scan && tree) scan->m_tree = tree, scan->m_path = path;
    return scan;
}

Result<FolderScan> FolderScan::OpenChild(const std::string& name,
                                         const std::string& fullPath) const {
    // Without an open descriptor there is nothing to resolve the name against, so the full path is
    // used instead.
    if (!m_folder.IsOpen()) return Open(fullPath, m_tree);
    auto child = FromDescriptor(m_folder.OpenSubfolder(name));
    if (child && m_tree) child->m_tree = m_tree, child->m_path = fullPath;
    return child;
}

bool FolderScan::ReadAll(std::vector<ScanEntry>& out) {
    out.clear();
    if (!m_folder.IsOpen()) return false;
    // The listing takes a descriptor of its own; ours stays for the children.
    auto copy = m_folder.Duplicate();
    if (!copy) return false;
    auto listing = DirectoryListing::Open(std::move(copy.value()));
    if (!listing) return false;
    const int fd = m_folder.Get();
    const bool convertNames = !SystemCodePageIsUtf8();  // names inside are UTF-8
    while (const dirent* d = listing->Next()) {
        const char* n = d->d_name;
        // Skips "." and ".." only: ".git" and "..a" fail these tests and are listed.
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        ScanEntry e;
        // Only the stored name is converted; the fstatat calls need the raw bytes in n.
        e.name = convertNames ? NameFromSystem(n) : std::string(n);
        struct stat st;
        if (m_tree && d->d_type != DT_DIR && d->d_type != DT_REG &&
            ::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
            // A link counts as what it leads to inside the tree, else with
            // its own size, as its row shows it.
            e.isLink = true;
            auto target = m_tree->LinkTarget(m_folder, m_path, e.name);
            e.isDirectory = target && S_ISDIR(target->mode);
            e.size = !target ? uint64_t(st.st_size) : e.isDirectory ? 0 : target->size;
            if (target) e.device = target->device, e.inode = target->inode;
        } else if (::fstatat(fd, n, &st, 0) == 0) {
            e.isDirectory = S_ISDIR(st.st_mode);
            e.size = e.isDirectory ? 0 : uint64_t(st.st_size);
            e.device = st.st_dev;
            e.inode = st.st_ino;
            // On DT_UNKNOWN this second fstatat overwrites st with the link's own data, so the
            // target's values must be copied out first.
            e.isLink = d->d_type == DT_LNK ||
                       (d->d_type == DT_UNKNOWN &&
                        ::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode));
        } else if (::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            // A dangling link counts with its own size, as its row shows it.
            e.isLink = true;
            e.size = uint64_t(st.st_size);
        } else {
            continue;  // gone since the listing
        }
        out.push_back(std::move(e));
    }
    // After a failure partway, out still holds the entries read so far.
    return !listing->Failed();
}

}  // namespace kelvane::os
