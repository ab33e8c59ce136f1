#include "os/directory_search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "core/ascii.h"
#include "os/directory_listing.h"
#include "os/locale_text.h"
#include "text/glob.h"
#include "text/utf8_text.h"

namespace kelvane::os {
namespace {

constexpr int64_t kSecondsFrom1601To1970 = 11644473600LL;
constexpr unsigned kStatxMask = STATX_BASIC_STATS | STATX_BTIME;

// Upper-case form of a name for case-insensitive comparisons (NTFS orders
// names by their upper-case form, so "_" sorts after the letters).
std::string FoldCase(std::string_view s) {
    return text::IsAscii(s) ? AsciiToUpper(s) : ToUpperText(s);
}

// A wildcard compiled once, matched against case-folded names. "name.*"
// also matches "name": an empty extension counts as one.
class FoldedWildcard {
public:
    explicit FoldedWildcard(std::string_view pattern) {
        const std::u32string p = text::Utf8ToUtf32(FoldCase(pattern));
        m_pattern = text::GlobPattern::Wildcard(p);
        if (p.size() >= 2 && p.compare(p.size() - 2, 2, U".*") == 0)
            m_withoutExtension =
                text::GlobPattern::Wildcard(std::u32string_view(p).substr(0, p.size() - 2));
    }

    // name: the code points of a FoldCase'd name.
    bool Matches(std::u32string_view name) const {
        return m_pattern.Matches(name) || (m_withoutExtension && m_withoutExtension->Matches(name));
    }

private:
    text::GlobPattern m_pattern;
    std::optional<text::GlobPattern> m_withoutExtension;
};

// FIXME: FAT and NTFS volumes keep real DOS attributes (FAT_IOCTL_GET_ATTRIBUTES,
// the ntfs3 "system.dos_attrib" xattr); until they are read, every volume gets
// the attributes derived from the mode and the name.
void FillFromStatx(const struct statx& st, DirEntry& e) {
    const uint32_t type = st.stx_mode & S_IFMT;
    e.mode = st.stx_mode;
    e.uid = st.stx_uid;
    e.gid = st.stx_gid;
    e.device = (uint64_t(st.stx_dev_major) << 32) | st.stx_dev_minor;
    e.inode = st.stx_ino;
    e.allocatedBytes = st.stx_blocks * 512;
    e.lastWriteTime = UnixToFileTime(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec);
    e.lastAccessTime = UnixToFileTime(st.stx_atime.tv_sec, st.stx_atime.tv_nsec);
    // A birth time of 0 is what file systems store when they were given
    // none (an image made by a packer): unknown, as stat and find take it.
    const bool hasBirth =
        (st.stx_mask & STATX_BTIME) && (st.stx_btime.tv_sec != 0 || st.stx_btime.tv_nsec != 0);
    e.creationTime = hasBirth ? UnixToFileTime(st.stx_btime.tv_sec, st.stx_btime.tv_nsec) : 0;
    uint32_t attrs = 0;
    if (type == S_IFDIR) {
        attrs |= kAttrDirectory;
    } else {
        if (type == S_IFCHR || type == S_IFBLK || type == S_IFIFO || type == S_IFSOCK)
            attrs |= kAttrSystem;
        else
            attrs |= kAttrArchive;
    }
    if ((st.stx_mode & S_IWUSR) == 0) attrs |= kAttrReadOnly;
    if (st.stx_attributes_mask & STATX_ATTR_COMPRESSED & st.stx_attributes)
        attrs |= kAttrCompressed;
    if (st.stx_attributes_mask & STATX_ATTR_ENCRYPTED & st.stx_attributes) attrs |= kAttrEncrypted;
    e.attributes = attrs;
    const uint64_t size = type == S_IFDIR ? 0 : st.stx_size;
    e.sizeHigh = uint32_t(size >> 32);
    e.sizeLow = uint32_t(size);
}

void MarkHidden(DirEntry& e) {
    if (!e.name.empty() && e.name[0] == '.' && e.name != "." && e.name != "..")
        e.attributes |= kAttrHidden;
}

// Metadata of name inside dirFd: the target's for a symbolic link, the link's
// own when the target cannot be reached. False when the name is gone (errno
// says why).
bool StatEntry(int dirFd, const char* name, unsigned char dType, DirEntry& e) {
    struct statx st;
    if (dType != DT_LNK && dType != DT_UNKNOWN) {
        if (statx(dirFd, name, AT_STATX_SYNC_AS_STAT | AT_SYMLINK_NOFOLLOW, kStatxMask, &st) != 0)
            return false;
        FillFromStatx(st, e);
        e.isSymlink = false;
        return true;
    }
    struct statx own;
    if (statx(dirFd, name, AT_STATX_SYNC_AS_STAT | AT_SYMLINK_NOFOLLOW, kStatxMask, &own) != 0)
        return false;
    e.isSymlink = (own.stx_mode & S_IFMT) == S_IFLNK;
    if (e.isSymlink && statx(dirFd, name, AT_STATX_SYNC_AS_STAT, kStatxMask, &st) == 0)
        FillFromStatx(st, e);
    else
        FillFromStatx(own, e);
    if (e.isSymlink) e.attributes |= kAttrReparsePoint;
    return true;
}

struct Found {
    std::string key;
    DirEntry entry;
};

}  // namespace

uint64_t UnixToFileTime(int64_t seconds, uint32_t nanoseconds) {
    constexpr uint64_t kUnitsPerSecond = 10000000;
    if (seconds < -kSecondsFrom1601To1970) return 0;
    // Past the year 60056 the count no longer fits: unknown, like a stamp
    // before 1601, never a wrapped-round date.
    const uint64_t units = nanoseconds / 100;
    if (seconds > INT64_MAX - kSecondsFrom1601To1970) return 0;
    const uint64_t since1601 = uint64_t(seconds + kSecondsFrom1601To1970);
    if (since1601 > (UINT64_MAX - units) / kUnitsPerSecond) return 0;
    return since1601 * kUnitsPerSecond + units;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
    if (pattern == "*" || pattern == "*.*") return true;
    if (pattern.empty()) return false;
    return FoldedWildcard(pattern).Matches(text::Utf8ToUtf32(FoldCase(name)));
}

namespace {

enum class Scope { Everything, FoldersOnly };

// An entry whose metadata could not be had for one of these reasons is a
// failure of the search, not an entry gone meanwhile.
bool IsResourceFailure(int number) { return number == ENOMEM || number == EIO; }

Result<void> Search(const std::string& folderPath, std::string_view pattern, Scope scope,
                    std::vector<DirEntry>& out) {
    out.clear();
    if (pattern.empty()) return {};
    const std::string dirPath = folderPath.empty() ? std::string(".") : folderPath;
    auto folder = Descriptor::OpenFolder(dirPath);
    if (!folder) return folder.error();
    auto listing = DirectoryListing::Open(std::move(folder.value()));
    if (!listing) return listing.error();
    const int fd = listing->Folder();
    const bool matchAll = pattern == "*" || pattern == "*.*";
    // The pattern is compiled once; names are decoded into one reused buffer.
    const FoldedWildcard wildcard(matchAll ? std::string_view() : pattern);
    std::u32string n;
    std::vector<Found> found;
    found.reserve(64);
    DirEntry dot, dotdot;
    bool haveDot = false, haveDotDot = false;
    std::size_t used = 0;
    // Names come in the locale's code page; inside they are UTF-8.
    const bool convertNames = !SystemCodePageIsUtf8();
    std::string converted;
    while (const dirent* d = listing->Next()) {
        const char* name = d->d_name;
        std::string_view nameView(name);
        if (convertNames) {
            converted = NameFromSystem(nameView);
            nameView = converted;
        }
        bool isDot = nameView == ".", isDotDot = nameView == "..";
        if (scope == Scope::FoldersOnly) {
            // Plain files need no metadata query to be left out.
            if (isDot || isDotDot) continue;
            // Links to folders are not walked: no metadata query for them either.
            if (d->d_type != DT_DIR && d->d_type != DT_UNKNOWN) continue;
        }
        if (!matchAll) {
            text::Utf8ToUtf32(FoldCase(nameView), n);
            if (!wildcard.Matches(n)) continue;
        }
        if (used == found.size()) found.emplace_back();
        Found& f = found[used];
        if (!StatEntry(fd, name, d->d_type, f.entry)) {
            if (IsResourceFailure(errno)) return LastError();
            continue;
        }
        if (scope == Scope::FoldersOnly && (!f.entry.IsDirectory() || f.entry.isSymlink)) continue;
        f.entry.name.assign(nameView);
        f.entry.shortName.clear();
        MarkHidden(f.entry);
        f.key = FoldCase(nameView);
        if (isDot) haveDot = true, dot = f.entry;
        if (isDotDot) haveDotDot = true, dotdot = f.entry;
        ++used;
    }
    if (listing->Failed()) return ErrorFromNumber(listing->FailureNumber());
    // The root of the file system has no parent: "." and ".." are the same
    // directory there, and the Windows search reports neither for a root.
    bool isRoot = false;
    if (haveDot || haveDotDot) {
        DirEntry self, parent;
        if (!haveDot || !haveDotDot) {
            auto s = StatPath(dirPath + "/.");
            auto pa = StatPath(dirPath + "/..");
            if (s && pa) {
                self = s.value();
                parent = pa.value();
                isRoot = self.device == parent.device && self.inode == parent.inode;
            }
        } else {
            isRoot = dot.device == dotdot.device && dot.inode == dotdot.inode;
        }
    }
    std::vector<std::size_t> order;
    order.reserve(used);
    for (std::size_t i = 0; i < used; ++i) {
        const std::string& nm = found[i].entry.name;
        if (isRoot && (nm == "." || nm == "..")) continue;
        order.push_back(i);
    }
    std::sort(order.begin(), order.end(), [&found](std::size_t a, std::size_t b) {
        const Found& x = found[a];
        const Found& y = found[b];
        if (x.key != y.key) return x.key < y.key;
        return x.entry.name < y.entry.name;
    });
    out.reserve(order.size());
    for (std::size_t i : order) out.push_back(std::move(found[i].entry));
    return {};
}

}  // namespace

Result<void> FindFiles(const std::string& folderPath, std::string_view pattern,
                       std::vector<DirEntry>& out) {
    return Search(folderPath, pattern, Scope::Everything, out);
}

Result<void> FindSubfolders(const std::string& folderPath, std::vector<DirEntry>& out) {
    return Search(folderPath, "*", Scope::FoldersOnly, out);
}

Result<DirEntry> StatPath(const std::string& path) {
    if (path.empty()) return ErrorFromNumber(ENOENT);
    DirEntry e;
    struct statx st;
    const SystemPath systemPath(path);
    if (statx(AT_FDCWD, systemPath.c_str(), AT_STATX_SYNC_AS_STAT, kStatxMask, &st) != 0)
        return LastError();
    FillFromStatx(st, e);
    struct statx own;
    e.isSymlink = statx(AT_FDCWD, systemPath.c_str(), AT_STATX_SYNC_AS_STAT | AT_SYMLINK_NOFOLLOW,
                        STATX_TYPE, &own) == 0 &&
                  (own.stx_mode & S_IFMT) == S_IFLNK;
    if (e.isSymlink) e.attributes |= kAttrReparsePoint;
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const auto slash = trimmed.rfind('/');
    e.name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    MarkHidden(e);
    return e;
}

bool ObjectExists(const std::string& path) {
    struct stat st;
    return !path.empty() && lstat(SystemPath(path).c_str(), &st) == 0;
}

Result<std::string> ReadSymbolicLink(const std::string& path) {
    // A target may be longer than any fixed buffer: grow until it fits.
    std::string target(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) return LastError();
        if (std::size_t(n) < target.size()) {
            target.resize(std::size_t(n));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

}  // namespace kelvane::os
