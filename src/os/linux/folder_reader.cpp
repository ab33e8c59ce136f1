#include "os/folder_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <exception>
#include <stdexcept>
#include <utility>

#include "os/directory_search.h"
#include "os/file_identity.h"
#include "os/linux/directory_listing.h"
#include "os/linux/link_target.h"
#include "os/locale_text.h"
#include "os/system_error.h"

namespace kelvane::os {
namespace {

constexpr unsigned kStatxMask = STATX_BASIC_STATS | STATX_BTIME;
constexpr int kNoFollow = AT_STATX_SYNC_AS_STAT | AT_SYMLINK_NOFOLLOW;

NameType TypeOf(unsigned char dType) {
    switch (dType) {
        case DT_DIR:
            return NameType::Directory;
        case DT_LNK:
            return NameType::Link;
        case DT_UNKNOWN:
            return NameType::Unknown;
        default:
            return NameType::Other;
    }
}

// Whether the file system of the open folder fd gives every directory a
// link count of 2 + its subfolders: ext2/3/4, XFS and tmpfs do (ext4 drops
// to 1 past 65,000 subfolders, never to 2); btrfs, network and FUSE file
// systems and the rest are not trusted with it. Asked once per device and
// thread.
bool LinkCountCountsSubfolders(int fd, uint64_t device) {
    constexpr long kExt = 0xEF53, kXfs = 0x58465342, kTmpfs = 0x01021994;
    thread_local std::vector<std::pair<uint64_t, bool>> known;
    for (const auto& [d, counts] : known)
        if (d == device) return counts;
    struct statfs fs;
    const bool counts =
        ::fstatfs(fd, &fs) == 0 &&
        (long(fs.f_type) == kExt || long(fs.f_type) == kXfs || long(fs.f_type) == kTmpfs);
    if (known.size() < 16) known.emplace_back(device, counts);
    return counts;
}

// A folder (met through no link) inside the folder open as fd that holds no
// folders: a link count of 2 where the count is kept so. A mount point is
// never taken for one (its file system is another), nor is anything on a
// kernel that cannot tell mount points apart.
bool HoldsNoFolders(int fd, const struct statx& st, uint64_t device) {
    if ((st.stx_mask & STATX_NLINK) == 0 || st.stx_nlink != 2) return false;
    if ((st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) == 0 ||
        (st.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0)
        return false;
    return LinkCountCountsSubfolders(fd, device);
}

// FIXME: FAT and NTFS volumes keep real DOS attributes (FAT_IOCTL_GET_ATTRIBUTES,
// the ntfs3 "system.dos_attrib" xattr); until they are read, every volume gets
// what the mode and the name give.
void FillStatus(const struct statx& st, EntryStatus& e) {
    const uint32_t type = st.stx_mode & S_IFMT;
    e.mode = st.stx_mode;
    e.uid = st.stx_uid;
    e.gid = st.stx_gid;
    e.device = DeviceOf(st);
    e.inode = st.stx_ino;
    e.allocatedBytes = st.stx_blocks * 512;
    e.size = st.stx_size;
    e.lastWriteTime = UnixToFileTime(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec);
    e.lastAccessTime = UnixToFileTime(st.stx_atime.tv_sec, st.stx_atime.tv_nsec);
    if ((st.stx_mask & (STATX_MTIME | STATX_CTIME)) == (STATX_MTIME | STATX_CTIME)) {
        const auto modified = NanosecondsSince1970(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec);
        const auto changed = NanosecondsSince1970(st.stx_ctime.tv_sec, st.stx_ctime.tv_nsec);
        if (modified && changed) e.modifiedNs = *modified, e.changedNs = *changed;
    }
    // A birth time of 0 is what file systems store when they were given
    // none (an image made by a packer): unknown, as stat and find take it.
    const bool hasBirth =
        (st.stx_mask & STATX_BTIME) && (st.stx_btime.tv_sec != 0 || st.stx_btime.tv_nsec != 0);
    e.creationTime = hasBirth ? UnixToFileTime(st.stx_btime.tv_sec, st.stx_btime.tv_nsec) : 0;
    const bool special = type == S_IFCHR || type == S_IFBLK || type == S_IFIFO || type == S_IFSOCK;
    e.kind = type == S_IFDIR ? EntryKind::Directory
             : special       ? EntryKind::Special
                             : EntryKind::File;
    e.ownerCanWrite = (st.stx_mode & S_IWUSR) != 0;
    e.compressed = (st.stx_attributes_mask & STATX_ATTR_COMPRESSED & st.stx_attributes) != 0;
    e.encrypted = (st.stx_attributes_mask & STATX_ATTR_ENCRYPTED & st.stx_attributes) != 0;
}

// Metadata of name inside folderFd: where a symbolic link leads when it
// leads somewhere the walk may go, the link's own otherwise. False when the
// name is gone (errno says why).
bool StatEntry(WalkBase* base, int folderFd, const char* name, NameType type,
               bool askHoldsNoFolders, EntryStatus& e) {
    struct statx own;
    if (statx(folderFd, name, kNoFollow, kStatxMask, &own) != 0) return false;
    e = EntryStatus();
    e.isSymlink = (own.stx_mode & S_IFMT) == S_IFLNK;
    struct statx target;
    if (e.isSymlink && StatLinkTarget(base, folderFd, name, target)) {
        FillStatus(target, e);
        return true;
    }
    FillStatus(own, e);
    e.linkLeadsNowhere = e.isSymlink;
    if (askHoldsNoFolders && e.kind == EntryKind::Directory && type != NameType::Link)
        e.holdsNoFolders = HoldsNoFolders(folderFd, own, e.device);
    return true;
}

// An entry whose metadata could not be had for one of these reasons is a
// failure of the query, not an entry gone meanwhile.
bool IsResourceFailure(int number) { return number == ENOMEM || number == EIO; }

// The queries of a large folder past its first entries go in parts of this
// many: one thread's metadata queries are most of the time a folder of a
// hundred thousand files takes.
constexpr std::size_t kSerialEntries = 4096;
constexpr std::size_t kPartEntries = 4096;
// How often a long loop looks at the cancel flag.
constexpr std::size_t kCancelEvery = 2048;

bool CancelledNow(const std::atomic<bool>* cancel) {
    return cancel && cancel->load(std::memory_order_relaxed);
}

}  // namespace

Error Cancelled() { return ErrorFromNumber(ECANCELED); }
bool IsCancelled(const Error& error) {
    return error.kind == ErrorKind::System && error.number == ECANCELED;
}

Result<void> FolderReader::ReadNames(FolderNames& out, const std::atomic<bool>* cancel) {
    out.Clear();
    auto listing = DirectoryListing::Borrow(m_fd);
    if (!listing) return listing.error();
    // Names come in the locale's code page; inside they are UTF-8.
    const bool convertNames = !SystemCodePageIsUtf8();
    out.m_at.push_back(0);
    if (convertNames) out.m_convertedAt.push_back(0);
    std::size_t read = 0;
    while (const dirent* d = listing->Next()) {
        if (++read % kCancelEvery == 0 && CancelledNow(cancel)) return Cancelled();
        // Places are 32 bits, as in the listing that will hold the names.
        if (std::max(out.m_bytes.size(), out.m_converted.size()) + 4 * NAME_MAX > UINT32_MAX)
            throw std::length_error("too many names in one folder");
        out.m_bytes.append(d->d_name);
        out.m_bytes.push_back('\0');
        out.m_at.push_back(uint32_t(out.m_bytes.size()));
        out.m_types.push_back(TypeOf(d->d_type));
        if (convertNames) {
            out.m_converted += NameFromSystem(d->d_name);
            out.m_converted.push_back('\0');
            out.m_convertedAt.push_back(uint32_t(out.m_converted.size()));
        }
    }
    if (listing->Failed()) return ErrorFromNumber(listing->FailureNumber());
    return {};
}

namespace {

// Queries names[which[k]] for k in [begin, end) inside the folder open as
// fd. 0, or the errno that fails the query (ECANCELED when cancelled).
int QueryRange(WalkBase* base, int fd, const FolderNames& names, std::span<const uint32_t> which,
               std::size_t begin, std::size_t end, const QueryOptions& options,
               const FolderReader::StatusSink& sink, const std::atomic<bool>* cancel) {
    EntryStatus status;
    for (std::size_t k = begin; k < end; ++k) {
        if ((k - begin) % kCancelEvery == kCancelEvery - 1 && CancelledNow(cancel))
            return ECANCELED;
        const std::size_t i = options.everyName ? k : which[k];
        if (options.skipDotEntries && names.IsDotEntry(i)) continue;
        if (!StatEntry(base, fd, names.SystemCString(i), names.Type(i), options.askHoldsNoFolders,
                       status)) {
            const int number = errno;
            if (IsResourceFailure(number) &&
                (!options.failsOnResource || options.failsOnResource(k)))
                return number;
            if (options.notQueried) {
                const Error error = ErrorFromNumber(number);
                if (!error.Is(SystemCause::NotFound) && !error.Is(SystemCause::Gone))
                    options.notQueried(k, error);
            }
            continue;
        }
        sink(k, status);
    }
    return 0;
}

}  // namespace

Result<FolderIdentity> FolderReader::Identity() const {
    struct stat st;
    if (::fstat(m_fd, &st) != 0) return LastError();
    return FolderIdentity{uint64_t(st.st_dev), uint64_t(st.st_ino)};
}

Result<void> FolderReader::Query(const FolderNames& names, std::span<const uint32_t> which,
                                 const QueryOptions& options, const StatusSink& sink,
                                 const ParallelParts& parallel, const std::atomic<bool>* cancel) {
    const std::size_t count = options.everyName ? names.Count() : which.size();
    // Without a ParallelParts the parts would run in order on this thread:
    // its own descriptor serves them all.
    const std::size_t first = parallel ? std::min(count, kSerialEntries) : count;
    if (const int number = QueryRange(m_base, m_fd, names, which, 0, first, options, sink, cancel))
        return ErrorFromNumber(number);
    if (first == count) return {};
    auto identity = Identity();
    if (!identity) return identity.error();
    const std::size_t parts = (count - first + kPartEntries - 1) / kPartEntries;
    // What each part met: the error or exception of the first part that
    // failed is the query's.
    std::vector<int> failures(parts, 0);
    std::vector<std::exception_ptr> thrown(parts);
    RunParts(parallel, parts, [&](std::size_t part) {
        try {
            const std::size_t begin = first + part * kPartEntries;
            const std::size_t end = std::min(count, begin + kPartEntries);
            // This thread's descriptors may be its own: the folder is opened
            // anew, and must be the one this reader lists.
            WalkBase base(m_top.empty() ? m_path : m_top);
            auto folder =
                m_base ? base.OpenFolder(m_path, identity.value()) : Descriptor::OpenFolder(m_path);
            if (!folder) {
                failures[part] = folder.error().number ? folder.error().number : ESTALE;
                return;
            }
            auto st = folder->Status();
            if (!st || st->device != identity->device || st->inode != identity->inode) {
                failures[part] = ESTALE;
                return;
            }
            failures[part] = QueryRange(m_base ? &base : nullptr, folder->Get(), names, which,
                                        begin, end, options, sink, cancel);
        } catch (...) {
            thrown[part] = std::current_exception();
        }
    });
    for (std::size_t part = 0; part < parts; ++part) {
        if (thrown[part]) std::rethrow_exception(thrown[part]);
        if (failures[part]) return ErrorFromNumber(failures[part]);
    }
    return {};
}

bool FolderReader::IsFileSystemRoot() const {
    struct stat self, parent;
    return ::fstatat(m_fd, ".", &self, 0) == 0 && ::fstatat(m_fd, "..", &parent, 0) == 0 &&
           self.st_dev == parent.st_dev && self.st_ino == parent.st_ino;
}

Result<EntryStatus> StatPath(const std::string& path) {
    if (path.empty()) return ErrorFromNumber(ENOENT);
    EntryStatus e;
    struct statx st;
    const SystemPath systemPath(path);
    if (statx(AT_FDCWD, systemPath.c_str(), AT_STATX_SYNC_AS_STAT, kStatxMask, &st) != 0)
        return LastError();
    FillStatus(st, e);
    struct statx own;
    e.isSymlink = statx(AT_FDCWD, systemPath.c_str(), kNoFollow, STATX_TYPE, &own) == 0 &&
                  (own.stx_mode & S_IFMT) == S_IFLNK;
    return e;
}

bool ObjectExists(const std::string& path) {
    struct stat st;
    return !path.empty() && lstat(SystemPath(path).c_str(), &st) == 0;
}

std::string ShortPath(const std::string& path) { return ObjectExists(path) ? path : std::string(); }

Result<std::string> ReadSymbolicLink(const std::string& path) {
    // A target may be longer than any fixed buffer: grow until it fits.
    const SystemPath systemPath(path);
    std::string target(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink(systemPath.c_str(), target.data(), target.size());
        if (n < 0) return LastError();
        if (std::size_t(n) < target.size()) {
            target.resize(std::size_t(n));
            return NameFromSystem(target);
        }
        target.resize(target.size() * 2);
    }
}

}  // namespace kelvane::os
