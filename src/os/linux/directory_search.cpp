#include "os/directory_search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/ascii.h"
#include "core/permute.h"
#include "os/entry_list.h"
#include "os/linux/directory_listing.h"
#include "os/linux/link_target.h"
#include "os/locale_text.h"
#include "os/system_error.h"
#include "os/worker_resources.h"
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
// own (when given) receives what the system told of the name itself.
bool StatEntry(int dirFd, const char* name, unsigned char dType, DirEntry& e,
               struct statx* own = nullptr, WalkBase* base = nullptr) {
    struct statx st;
    if (dType != DT_LNK && dType != DT_UNKNOWN) {
        if (statx(dirFd, name, AT_STATX_SYNC_AS_STAT | AT_SYMLINK_NOFOLLOW, kStatxMask, &st) != 0)
            return false;
        FillFromStatx(st, e);
        e.isSymlink = false;
        if (own) *own = st;
        return true;
    }
    struct statx ownSt;
    if (statx(dirFd, name, AT_STATX_SYNC_AS_STAT | AT_SYMLINK_NOFOLLOW, kStatxMask, &ownSt) != 0)
        return false;
    e.isSymlink = (ownSt.stx_mode & S_IFMT) == S_IFLNK;
    if (e.isSymlink && StatLinkTarget(base, dirFd, name, st))
        FillFromStatx(st, e);
    else
        FillFromStatx(ownSt, e);
    if (e.isSymlink) e.attributes |= kAttrReparsePoint;
    if (own) *own = ownSt;
    return true;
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

// A subfolder (met through no link) of the folder open as fd that holds no
// folders: a link count of 2 where the count is kept so. A mount point is
// never taken for one (its file system is another), nor is anything on a
// kernel that cannot tell mount points apart.
bool HoldsNoFolders(int fd, const struct statx& st, const DirEntry& e) {
    if ((st.stx_mask & STATX_NLINK) == 0 || st.stx_nlink != 2) return false;
    if ((st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) == 0 ||
        (st.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0)
        return false;
    return LinkCountCountsSubfolders(fd, e.device);
}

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

// How one entry sorts: an ASCII name by its own bytes, upper-cased as they
// are compared; any other by its FoldCase form, kept aside while sorting.
struct SortKey {
    static constexpr uint32_t kAsIs = UINT32_MAX;
    uint32_t foldedOffset = 0;
    uint32_t foldedLength = kAsIs;
};

// The bytes one entry sorts by: an ASCII name to be upper-cased on the
// way, or a folded form as it is.
struct KeyText {
    std::string_view bytes;
    bool upperCase;
};

// a against b (<0, 0, >0), as FoldCase(a) against FoldCase(b).
int CompareKeys(KeyText a, KeyText b) {
    const std::size_t n = std::min(a.bytes.size(), b.bytes.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char ca = a.upperCase ? AsciiToUpper(a.bytes[i]) : a.bytes[i];
        const char cb = b.upperCase ? AsciiToUpper(b.bytes[i]) : b.bytes[i];
        if (ca != cb) return uint8_t(ca) < uint8_t(cb) ? -1 : 1;
    }
    return a.bytes.size() == b.bytes.size() ? 0 : a.bytes.size() < b.bytes.size() ? -1 : 1;
}

// What matching and querying made of one entry.
enum class Taken { Kept, Left, Failed };

// Entry name (nameView: its UTF-8 form) matched against the pattern
// (wildcard nullptr: every name) and, unless queried already, its metadata
// into e with its name. Failed: a query failed for want of a resource
// (errno says which), and the search fails; a name gone meanwhile is Left.
Taken MatchAndQuery(int fd, const char* name, unsigned char dType, std::string_view nameView,
                    const FoldedWildcard* wildcard, bool queried, DirEntry& e,
                    std::u32string& folded, struct statx* own, WalkBase* base) {
    if (wildcard) {
        text::Utf8ToUtf32(FoldCase(nameView), folded);
        if (!wildcard->Matches(folded)) return Taken::Left;
    }
    if (!queried && !StatEntry(fd, name, dType, e, own, base))
        return IsResourceFailure(errno) ? Taken::Failed : Taken::Left;
    return Taken::Kept;
}

// The entries of a large folder read after its first few thousand, queried
// by several threads at once: one thread's metadata queries are most of the
// time a folder of a hundred thousand files takes. The threads share the
// caller's descriptor table (a worker's own), so its open folder is theirs.
constexpr std::size_t kSerialEntries = 4096;
constexpr std::size_t kEntriesPerThread = 4096;
constexpr unsigned kMaxQueryThreads = 8;
// Threads taken from all searches at once beyond their callers', so that
// workers each in a large folder do not multiply the processors' load.
std::atomic<unsigned> g_queryThreads{0};

struct PendingEntries {
    std::string names;                                   // each followed by a zero byte
    std::vector<std::pair<uint32_t, unsigned char>> at;  // name offset, d_type

    void Add(const dirent* d) {
        at.emplace_back(uint32_t(names.size()), d->d_type);
        names.append(d->d_name);
        names.push_back('\0');
    }
};

// What one thread made of its share of the pending entries.
struct QueriedPart {
    EntryList entries;  // the entries kept, unless the share went elsewhere
    int failure = 0;
    std::exception_ptr thrown;  // out of memory, a name too long to keep
    // "." and ".." when they were in this share: device, inode, index among
    // the share's entries kept (SIZE_MAX: left out).
    std::optional<std::tuple<uint64_t, uint64_t, std::size_t>> dot, dotDot;
};

void QueryPart(const PendingEntries& pending, std::size_t begin, std::size_t end, int fd,
               bool convertNames, const FoldedWildcard* wildcard, const EntryFilter& keep,
               QueriedPart& part, EntryList& out, WalkBase* walk) try {
    const std::size_t base = out.Count();
    DirEntry e;
    std::u32string folded;
    std::string converted;
    for (std::size_t i = begin; i < end; ++i) {
        const char* name = pending.names.data() + pending.at[i].first;
        std::string_view nameView(name);
        if (convertNames) {
            converted = NameFromSystem(nameView);
            nameView = converted;
        }
        const Taken taken = MatchAndQuery(fd, name, pending.at[i].second, nameView, wildcard, false,
                                          e, folded, nullptr, walk);
        if (taken == Taken::Failed) {
            part.failure = errno;
            return;
        }
        if (taken == Taken::Left) continue;
        e.name.assign(nameView);
        MarkHidden(e);
        const bool isDot = nameView == ".", isDotDot = nameView == "..";
        if (isDot) part.dot.emplace(e.device, e.inode, out.Count() - base);
        if (isDotDot) part.dotDot.emplace(e.device, e.inode, out.Count() - base);
        if (keep && !keep(e)) {
            // Left out: no index among the entries.
            if (isDot) std::get<2>(*part.dot) = SIZE_MAX;
            if (isDotDot) std::get<2>(*part.dotDot) = SIZE_MAX;
            continue;
        }
        out.Add(e);
    }
} catch (...) {
    // Thrown again on the caller's thread, as a search on one would.
    part.thrown = std::current_exception();
}

// The pending entries queried in order into parts, by as many threads as
// they are worth and the budget leaves. The caller's thread takes the first
// share, straight into first (so that a folder listed on one processor
// keeps no second copy of its entries).
std::vector<QueriedPart> QueryPending(const PendingEntries& pending, int fd, bool convertNames,
                                      const FoldedWildcard* wildcard, const EntryFilter& keep,
                                      EntryList& first, WalkBase* walk) {
    const std::size_t count = pending.at.size();
    unsigned want = unsigned(
        std::min<std::size_t>({count / kEntriesPerThread, kMaxQueryThreads, UsableProcessors()}));
    // Under a memory limit each thread must leave room for its stack and
    // heap arena (the C library reserves 64 MiB of address space for each
    // thread's) besides the entries of the whole folder, twice over while
    // the list grows: a thread too many would fail the listing.
    const uint64_t left = AddressSpaceLeft();
    if (left != UINT64_MAX) {
        constexpr uint64_t kThreadRoom = uint64_t(80) << 20;
        const uint64_t listRoom =
            uint64_t(count) * 2 * 64 + pending.names.size() * 2 + (uint64_t(32) << 20);
        const uint64_t fit = left > listRoom ? (left - listRoom) / kThreadRoom : 0;
        want = unsigned(std::min<uint64_t>(want, fit + 1));
    }
    unsigned extra = 0;
    if (want > 1) {
        const unsigned budget = UsableProcessors();
        unsigned used = g_queryThreads.load();
        do extra = used >= budget ? 0 : std::min(want - 1, budget - used);
        while (extra > 0 && !g_queryThreads.compare_exchange_weak(used, used + extra));
    }
    std::vector<QueriedPart> parts(extra + 1);
    const auto bounds = [&](std::size_t t) { return count * t / parts.size(); };
    std::vector<std::thread> threads;
    for (std::size_t t = 1; t < parts.size(); ++t) {
        try {
            threads.emplace_back(QueryPart, std::cref(pending), bounds(t), bounds(t + 1), fd,
                                 convertNames, wildcard, std::cref(keep), std::ref(parts[t]),
                                 std::ref(parts[t].entries), walk);
        } catch (const std::system_error&) {
            // No thread: this one takes that share too.
            QueryPart(pending, bounds(t), bounds(t + 1), fd, convertNames, wildcard, keep, parts[t],
                      parts[t].entries, walk);
        }
    }
    QueryPart(pending, bounds(0), bounds(1), fd, convertNames, wildcard, keep, parts[0], first,
              walk);
    for (auto& thread : threads) thread.join();
    g_queryThreads.fetch_sub(extra);
    return parts;
}

// The first eight bytes of a key as CompareKeys sees them, big-endian, a
// shorter key padded with zeros: no name holds a zero byte, so keys whose
// numbers differ compare as their numbers do.
uint64_t KeyPrefix(KeyText key) {
    uint64_t prefix = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        uint8_t c = 0;
        if (i < key.bytes.size())
            c = uint8_t(key.upperCase ? AsciiToUpper(key.bytes[i]) : key.bytes[i]);
        prefix = prefix << 8 | c;
    }
    return prefix;
}

// The entries a search keeps, in the order they were read, and then sorted.
class ListSink {
public:
    explicit ListSink(EntryList& list) : m_list(list), m_first(list.Count()) {}
    std::size_t Count() const { return m_list.Count() - m_first; }
    std::string_view Name(std::size_t k) const { return m_list.Name(m_first + k); }
    void Add(const DirEntry& e) { m_list.Add(e); }
    EntryList& List() { return m_list; }
    void Arrange(std::vector<uint32_t>& order, std::size_t keep) {
        m_list.Arrange(m_first, order, keep);
    }

private:
    EntryList& m_list;
    const std::size_t m_first;
};

class VectorSink {
public:
    explicit VectorSink(std::vector<DirEntry>& out) : m_out(out) {}
    std::size_t Count() const { return m_out.size(); }
    std::string_view Name(std::size_t k) const { return m_out[k].name; }
    void Add(const DirEntry& e) { m_out.push_back(e); }
    void Arrange(std::vector<uint32_t>& order, std::size_t keep) {
        PermuteInPlace(m_out.begin(), order);
        m_out.resize(keep);
    }

private:
    std::vector<DirEntry>& m_out;
};

// counts: every entry counted on the way (FoldersOnly only).
template <class Sink>
Result<void> Search(const std::string& folderPath, std::string_view pattern, Scope scope,
                    const EntryFilter& keep, Sink& sink, const FolderPlace& reach,
                    FolderCounts* counts = nullptr) {
    if (pattern.empty()) return {};
    const std::string dirPath = folderPath.empty() ? std::string(".") : folderPath;
    auto folder = reach.base ? reach.base->OpenFolder(dirPath, reach.identity)
                             : Descriptor::OpenFolder(dirPath);
    if (!folder) return folder.error();
    auto listing = DirectoryListing::Open(std::move(folder.value()));
    if (!listing) return listing.error();
    const int fd = listing->Folder();
    const bool matchAll = pattern == "*" || pattern == "*.*";
    // The pattern is compiled once; names are decoded into one reused buffer.
    const FoldedWildcard wildcard(matchAll ? std::string_view() : pattern);
    std::u32string n;
    DirEntry e;                 // each entry in turn
    struct statx own;           // what the system told of its name
    std::vector<SortKey> keys;  // one per entry kept, or none while every name is ASCII
    std::string folded;         // the folded names of the keys that need one
    // The key of entry k, kept only once a name needs one.
    const auto addKey = [&](std::size_t k, std::string_view name) {
        if (!text::IsAscii(name)) {
            if (keys.size() < k) keys.resize(k);
            const std::string f = FoldCase(name);
            keys.push_back({uint32_t(folded.size()), uint32_t(f.size())});
            folded += f;
        } else if (!keys.empty()) {
            keys.emplace_back();
        }
    };
    // "." and "..": whether they were read, the device and inode of each,
    // and where they are among the entries kept.
    bool haveDot = false, haveDotDot = false;
    std::pair<uint64_t, uint64_t> dotId, dotDotId;
    std::size_t dotAt = SIZE_MAX, dotDotAt = SIZE_MAX;
    // Names come in the locale's code page; inside they are UTF-8.
    const bool convertNames = !SystemCodePageIsUtf8();
    std::string converted;
    PendingEntries pending;  // a large folder's entries past its first
    std::size_t read = 0;
    while (const dirent* d = listing->Next()) {
        if constexpr (std::is_same_v<Sink, ListSink>) {
            if (scope == Scope::Everything && ++read > kSerialEntries) {
                for (; d; d = listing->Next()) pending.Add(d);
                break;
            }
        }
        const char* name = d->d_name;
        std::string_view nameView(name);
        if (convertNames) {
            converted = NameFromSystem(nameView);
            nameView = converted;
        }
        bool isDot = nameView == ".", isDotDot = nameView == "..";
        bool queried = false;  // e holds the entry's metadata
        if (scope == Scope::FoldersOnly) {
            if (isDot || isDotDot) continue;
            const bool mayBeFolder = d->d_type == DT_DIR || d->d_type == DT_UNKNOWN;
            if (counts) {
                // Every entry is queried, to be counted; only folders go on.
                if (!StatEntry(fd, name, d->d_type, e, nullptr, reach.base)) {
                    if (mayBeFolder && IsResourceFailure(errno)) return LastError();
                    continue;
                }
                if (e.IsDirectory()) {
                    ++counts->folders;
                } else {
                    ++counts->files;
                    counts->size += e.Size();
                }
                if (!mayBeFolder) continue;
                queried = true;
            }
            // Plain files need no metadata query to be left out; links to
            // folders are not walked: no metadata query for them either.
            if (!mayBeFolder) continue;
        }
        if (reach.isSubfolder && (isDot || isDotDot)) {
            // No root: "." and ".." are told apart by nothing but their names.
            e = DirEntry();
            e.attributes = kAttrDirectory;
            e.mode = S_IFDIR;
            queried = true;
        }
        const Taken taken =
            MatchAndQuery(fd, name, d->d_type, nameView, matchAll ? nullptr : &wildcard, queried, e,
                          n, &own, reach.base);
        if (taken == Taken::Failed) return LastError();
        if (taken == Taken::Left) continue;
        if (scope == Scope::FoldersOnly) {
            if (!e.IsDirectory() || e.isSymlink) continue;
            // Only the walk without counts asks: a counting walk reads
            // every folder whole anyway.
            e.holdsNoFolders = !counts && HoldsNoFolders(fd, own, e);
        }
        e.name.assign(nameView);
        MarkHidden(e);
        if (isDot) haveDot = true, dotId = {e.device, e.inode};
        if (isDotDot) haveDotDot = true, dotDotId = {e.device, e.inode};
        if (keep && !keep(e)) continue;
        const std::size_t k = sink.Count();
        addKey(k, nameView);
        if (isDot) dotAt = k;
        if (isDotDot) dotDotAt = k;
        sink.Add(e);
    }
    if (listing->Failed()) return ErrorFromNumber(listing->FailureNumber());
    if constexpr (std::is_same_v<Sink, ListSink>) {
        if (!pending.at.empty()) {
            std::size_t first = sink.Count();
            auto parts = QueryPending(pending, fd, convertNames, matchAll ? nullptr : &wildcard,
                                      keep, sink.List(), reach.base);
            for (const QueriedPart& part : parts) {
                if (part.thrown) std::rethrow_exception(part.thrown);
                if (part.failure) return ErrorFromNumber(part.failure);
            }
            std::size_t total = sink.List().Count();
            for (std::size_t t = 1; t < parts.size(); ++t) total += parts[t].entries.Count();
            sink.List().Reserve(total);
            for (std::size_t t = 0; t < parts.size(); ++t) {
                QueriedPart& part = parts[t];
                const auto place = [&](const auto& found, bool& have, auto& id, std::size_t& at) {
                    if (!found) return;
                    const auto [device, inode, index] = *found;
                    have = true;
                    id = {device, inode};
                    if (index != SIZE_MAX) at = first + index;
                };
                place(part.dot, haveDot, dotId, dotAt);
                place(part.dotDot, haveDotDot, dotDotId, dotDotAt);
                if (t > 0) {
                    sink.List().Append(part.entries);
                    part.entries.Clear();
                }
                for (std::size_t k = first; k < sink.Count(); ++k) addKey(k, sink.Name(k));
                first = sink.Count();
            }
        }
    }
    const std::size_t count = sink.Count();
    // The root of the file system has no parent: "." and ".." are the same
    // directory there, and the Windows search reports neither for a root.
    // A subfolder of a walk is none (and its dots were not queried).
    bool isRoot = false;
    if (reach.isSubfolder) {
        isRoot = false;
    } else if (haveDot && haveDotDot) {
        isRoot = dotId == dotDotId;
    } else if (haveDot || haveDotDot) {
        auto self = StatPath(dirPath + "/.");
        auto parent = StatPath(dirPath + "/..");
        isRoot = self && parent && self->device == parent->device && self->inode == parent->inode;
    }
    // The entries in sorted order, those left out after them.
    std::vector<uint32_t> order;
    order.reserve(count);
    for (std::size_t k = 0; k < count; ++k)
        if (!isRoot || (k != dotAt && k != dotDotAt)) order.push_back(uint32_t(k));
    const std::size_t kept = order.size();
    if (isRoot)
        for (std::size_t k : {dotAt, dotDotAt})
            if (k != SIZE_MAX) order.push_back(uint32_t(k));
    const auto sortKey = [&](uint32_t k) {
        if (keys.empty() || keys[k].foldedLength == SortKey::kAsIs)
            return KeyText{sink.Name(k), true};
        return KeyText{std::string_view(folded).substr(keys[k].foldedOffset, keys[k].foldedLength),
                       false};
    };
    // Sorted by the key's first eight bytes as one number first: most
    // comparisons of a large folder end there, without reading the names.
    struct Ranked {
        uint64_t prefix;
        uint32_t k;
    };
    std::vector<Ranked> ranked(kept);
    for (std::size_t i = 0; i < kept; ++i) ranked[i] = {KeyPrefix(sortKey(order[i])), order[i]};
    std::sort(ranked.begin(), ranked.end(), [&](const Ranked& a, const Ranked& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        if (const int c = CompareKeys(sortKey(a.k), sortKey(b.k))) return c < 0;
        return sink.Name(a.k) < sink.Name(b.k);
    });
    for (std::size_t i = 0; i < kept; ++i) order[i] = ranked[i].k;
    std::vector<Ranked>().swap(ranked);
    std::vector<SortKey>().swap(keys);
    std::string().swap(folded);
    sink.Arrange(order, kept);
    return {};
}

}  // namespace

Result<void> FindFiles(const std::string& folderPath, std::string_view pattern, EntryList& out,
                       const EntryFilter& keep, const FolderPlace& place) {
    // An empty list is filled in place; more entries join it only once the
    // search succeeded.
    if (out.Empty()) {
        ListSink sink(out);
        auto found = Search(folderPath, pattern, Scope::Everything, keep, sink, place);
        if (!found) out.Clear();
        return found;
    }
    EntryList more;
    ListSink sink(more);
    auto found = Search(folderPath, pattern, Scope::Everything, keep, sink, place);
    if (found) out.Append(more);
    return found;
}

Result<void> FindSubfolders(const std::string& folderPath, std::vector<DirEntry>& out,
                            const FolderPlace& place) {
    out.clear();
    VectorSink sink(out);
    auto found = Search(folderPath, "*", Scope::FoldersOnly, {}, sink, place);
    if (!found) out.clear();
    return found;
}

Result<void> FindSubfolders(const std::string& folderPath, std::vector<DirEntry>& out,
                            FolderCounts& counts, const FolderPlace& place) {
    out.clear();
    counts = {};
    VectorSink sink(out);
    auto found = Search(folderPath, "*", Scope::FoldersOnly, {}, sink, place, &counts);
    if (!found) out.clear(), counts = {};
    return found;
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
