#include "os/walk_base.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <vector>

#include "os/linux/link_target.h"
#include "os/locale_text.h"
#include "os/system_error.h"

namespace kelvane::os {
namespace {

// A folder of the walk is reached through no link at all; a file read for a
// row through links that stay beneath the top. Links of /proc never.
constexpr uint64_t kNoLinks = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
constexpr uint64_t kLinksInside = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr int kHandleFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
// As Descriptor::OpenRegularFile: a FIFO must not wait for a writer.
constexpr int kFileFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
// The longest rest of a path given to one call: deep trees pass PATH_MAX long
// before any name does.
constexpr std::size_t kPiece = PATH_MAX / 2;

std::atomic<bool> g_noOpenat2{false};  // the kernel has none (before 5.6)

int OpenAtRetrying(int dirFd, const char* path, int flags) {
    int fd;
    do fd = ::openat(dirFd, path, flags);
    while (fd < 0 && errno == EINTR);
    return fd;
}

void CloseKeepingErrno(int fd) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

// openat2, retried when interrupted or when a rename elsewhere left the
// kernel unsure that a ".." stayed beneath (EAGAIN). ENOSYS without openat2.
int OpenAt2(int dirFd, const char* path, int flags, uint64_t resolve) {
    if (g_noOpenat2.load(std::memory_order_relaxed)) {
        errno = ENOSYS;
        return -1;
    }
    struct open_how how {};
    how.flags = uint64_t(flags);
    how.resolve = resolve;
    for (int tries = 0;; ++tries) {
        const long fd = ::syscall(SYS_openat2, dirFd, path, &how, sizeof how);
        if (fd >= 0) return int(fd);
        if (errno == EINTR || (errno == EAGAIN && tries < 16)) continue;
        if (errno == ENOSYS) g_noOpenat2 = true;
        return -1;
    }
}

// rel opened from dirFd one name at a time, each folder on the way in the
// one before and none through a link, for a kernel without openat2. ".." is
// refused: a walk's paths hold none.
int OpenEachName(int dirFd, std::string_view rel, int flags) {
    int at = dirFd;
    const auto let = [&](int next) {
        if (at != dirFd) CloseKeepingErrno(at);
        at = next;
    };
    std::size_t start = 0;
    for (;;) {
        while (start < rel.size() && rel[start] == '/') ++start;
        std::size_t end = rel.find('/', start);
        if (end == std::string_view::npos) end = rel.size();
        const bool last = rel.find_first_not_of('/', end) == std::string_view::npos;
        const std::string name(start < end ? rel.substr(start, end - start) : ".");
        if (name == "..") {
            let(-1);
            errno = EXDEV;
            return -1;
        }
        start = end;
        if (name == "." && !last) continue;
        const int fd = OpenAtRetrying(at, name.c_str(), (last ? flags : kHandleFlags) | O_NOFOLLOW);
        if (last || fd < 0) {
            let(-1);
            return fd;
        }
        let(fd);
    }
}

// rel (a system path) opened from dirFd beneath it through no link: with
// openat2 in pieces short enough for one call, else a name at a time.
int OpenNoLinks(int dirFd, std::string_view rel, int flags) {
    const auto one = [](int at, const std::string& piece, int f) {
        const int fd = OpenAt2(at, piece.c_str(), f, kNoLinks);
        if (fd >= 0 || errno != ENOSYS) return fd;
        return OpenEachName(at, piece, f);
    };
    int at = dirFd;
    std::size_t start = 0;
    while (rel.size() - start > kPiece) {
        const std::size_t cut = rel.rfind('/', start + kPiece);
        if (cut == std::string_view::npos || cut <= start) {
            if (at != dirFd) ::close(at);
            errno = ENAMETOOLONG;  // one name longer than a piece
            return -1;
        }
        const int next = one(at, std::string(rel.substr(start, cut - start)), kHandleFlags);
        if (at != dirFd) CloseKeepingErrno(at);
        if (next < 0) return -1;
        at = next;
        start = cut + 1;
    }
    const int fd = one(at, start < rel.size() ? std::string(rel.substr(start)) : ".", flags);
    if (at != dirFd) CloseKeepingErrno(at);
    return fd;
}

// Whether descriptors are plenty enough to hold folders with: under a low
// limit each one held would be missed by the rest of the run.
bool RoomToHold() {
    static const bool room = [] {
        struct rlimit limit;
        return ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur >= 256;
    }();
    return room;
}

bool IdentityOf(int fd, uint64_t& device, uint64_t& inode) {
    struct statx st;
    if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_INO, &st) != 0) return false;
    device = DeviceOf(st);
    inode = st.stx_ino;
    return true;
}

// The path of an open folder without links ("/"-ended), or empty.
std::string RealPathOf(int fd) {
    std::string path(PATH_MAX, '\0');
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), path.data(), path.size());
    if (n <= 0 || std::size_t(n) >= path.size() || path[0] != '/') return {};
    path.resize(std::size_t(n));
    if (path.back() != '/') path += '/';
    return path;
}

// The target of the link name in dirFd, or empty.
std::string LinkTextAt(int dirFd, const char* name) {
    std::string target(256, '\0');
    for (;;) {
        const ssize_t n = ::readlinkat(dirFd, name, target.data(), target.size());
        if (n < 0) return {};
        if (std::size_t(n) < target.size()) {
            target.resize(std::size_t(n));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

// path with its "." and ".." taken by their names ("/" at its start kept):
// false when a ".." climbs above its start.
bool Lexically(std::string_view path, std::string& out) {
    std::vector<std::string_view> names;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view name = path.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name == ".") continue;
        if (name != "..") {
            names.push_back(name);
        } else if (names.empty()) {
            return false;
        } else {
            names.pop_back();
        }
    }
    out.assign(!path.empty() && path[0] == '/' ? "/" : "");
    for (std::size_t i = 0; i < names.size(); ++i) out.append(i ? "/" : "").append(names[i]);
    return true;
}

std::string Joined(const std::string& rel, const char* name) {
    if (rel.empty()) return name;
    return std::string(SystemPath(rel).c_str()) + '/' + name;
}

// What OpenFolder gives for a folder that is now another one.
Error Replaced() {
    return Error{ESTALE, "the folder was replaced since the scan", ErrorKind::System,
                 SystemCause::Gone};
}

}  // namespace

WalkBase::WalkBase(std::string base) : m_base(std::move(base)) {
    if (m_base.empty() || m_base.back() != '/') m_base += '/';
}

bool WalkBase::Below(std::string_view path, std::string& rel) const {
    const std::string_view top = std::string_view(m_base).substr(0, m_base.size() - 1);
    if (!path.starts_with(top)) return false;
    std::string_view rest = path.substr(top.size());
    if (!rest.empty() && rest[0] != '/') return false;  // "/a/bc" is not below "/a/b"
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    rel.assign(rest);
    return true;
}

int WalkBase::Top(Error& error) {
    if (!m_top.IsOpen() && !m_topError) {
        auto top = Descriptor::Open(m_base, kHandleFlags);
        if (!top) {
            // Short of descriptors now is no reason to fail every later open.
            if (!top.error().Is(SystemCause::Resource)) m_topError = top.error();
            error = top.error();
            return -1;
        }
        m_top = std::move(top.value());
        m_realTop = RealPathOf(m_top.Get());
        IdentityOf(m_top.Get(), m_topDevice, m_topInode);
    }
    if (m_topError) {
        error = *m_topError;
        return -1;
    }
    return m_top.Get();
}

Result<Descriptor> WalkBase::OpenBelow(const std::string& rel, int flags) {
    Error error;
    const int top = Top(error);
    if (top < 0) return error;
    for (int attempt = 0;; ++attempt) {
        // The nearest held folder above rel: not rel itself, which may have
        // been renamed and another folder put in its place since it was held.
        // (A held folder moved out of the tree since leads to nothing that
        // whoever moved it could not have moved into the tree itself: no
        // link is followed below it.)
        Held* from = nullptr;
        for (Held& h : m_held) {
            if (!h.fd.IsOpen() || h.rel.size() >= rel.size() ||
                (from && h.rel.size() <= from->rel.size()))
                continue;
            if (rel[h.rel.size()] != '/') continue;
            // The last names first: they tell most folders apart at once.
            const std::size_t tail = std::min<std::size_t>(h.rel.size(), 32);
            if (rel.compare(h.rel.size() - tail, tail, h.rel, h.rel.size() - tail, tail) != 0 ||
                rel.compare(0, h.rel.size(), h.rel) != 0)
                continue;
            from = &h;
        }
        std::string_view rest = rel;
        if (from) {
            rest.remove_prefix(std::min(rel.size(), from->rel.size() + 1));
            from->used = ++m_clock;
        }
        const std::string restText(rest);
        const SystemPath systemRest(restText);
        const int fd = OpenNoLinks(from ? from->fd.Get() : top, systemRest.c_str(), flags);
        if (fd >= 0) return Descriptor(fd);
        if (attempt > 0 || !DropHeld(-1)) return LastError();
    }
}

bool WalkBase::DropHeld(int keep) {
    if (errno != EMFILE && errno != ENFILE) return false;
    // Out of descriptors: the held ones go first.
    bool dropped = false;
    for (Held& h : m_held) {
        if (!h.fd.IsOpen() || h.fd.Get() == keep) continue;
        h.fd.Close();
        dropped = true;
    }
    errno = EMFILE;
    return dropped;
}

void WalkBase::Remember(const std::string& rel, uint64_t device, uint64_t inode) {
    if (rel.empty()) return;
    m_last.rel = rel;
    m_last.device = device;
    m_last.inode = inode;
}

void WalkBase::Hold(const std::string& rel, const Descriptor& fd, uint64_t device, uint64_t inode) {
    if (rel.empty()) return;  // the top is held anyway
    Descriptor copy;
    if (RoomToHold())
        if (auto duplicate = fd.Duplicate()) copy = std::move(duplicate.value());
    Hold(rel, std::move(copy), device, inode);
}

void WalkBase::Hold(const std::string& rel, Descriptor&& fd, uint64_t device, uint64_t inode) {
    if (rel.empty()) return;
    Held* slot = &m_held[0];
    for (Held& h : m_held) {
        if (h.rel == rel) {
            slot = &h;
            break;
        }
        if (h.used < slot->used) slot = &h;
    }
    slot->rel = rel;
    slot->fd = std::move(fd);
    slot->device = device;
    slot->inode = inode;
    slot->used = ++m_clock;
}

const std::string* WalkBase::HeldPath(uint64_t device, uint64_t inode) const {
    static const std::string kTop;
    if (m_top.IsOpen() && device == m_topDevice && inode == m_topInode) return &kTop;
    if (!m_last.rel.empty() && device == m_last.device && inode == m_last.inode) return &m_last.rel;
    const Held* found = nullptr;
    for (const Held& h : m_held)
        if (h.device == device && h.inode == inode && (!found || h.used > found->used)) found = &h;
    return found ? &found->rel : nullptr;
}

void WalkBase::HoldParentOfSiblings(const std::string& rel) {
    const std::size_t slash = rel.rfind('/');
    if (slash == std::string::npos) {
        m_lastParent.clear();
        return;
    }
    const std::string_view parent = std::string_view(rel).substr(0, slash);
    const bool sibling = m_lastParent == parent;
    m_lastParent.assign(parent);
    if (!sibling || !RoomToHold()) return;
    for (const Held& h : m_held)
        if (h.fd.IsOpen() && h.rel == m_lastParent) return;
    // The second of a run of siblings: their folder is held, and each of
    // them is then one name below it (on a network share every name of a
    // path is a round trip). A lone folder costs no extra open.
    if (auto held = OpenBelow(m_lastParent, kHandleFlags))
        Hold(m_lastParent, std::move(held.value()), 0, 0);
}

Result<Descriptor> WalkBase::OpenFolder(const std::string& path, FolderIdentity expected) {
    std::string rel;
    if (!Below(path, rel)) return Descriptor::OpenFolder(path);
    HoldParentOfSiblings(rel);
    auto folder = OpenBelow(rel, kFolderFlags);
    if (!folder) return folder;
    uint64_t device = 0, inode = 0;
    if (!IdentityOf(folder->Get(), device, inode)) return LastError();
    if (expected.Known() && (device != expected.device || inode != expected.inode))
        return Replaced();
    // Only a folder deep below the top (by its path's length) is held for the
    // folders below it: a shallow one is opened from the top in a few
    // lookups, cheaper than keeping a copy of its descriptor (a scan meets
    // the children of a folder long after it, when it would have been
    // dropped anyway).
    if (rel.size() >= kHeldLength)
        Hold(rel, folder.value(), device, inode);
    else
        Remember(rel, device, inode);
    return folder;
}

Result<Descriptor> WalkBase::OpenFileFolder(const std::string& path) {
    std::string rel;
    if (!Below(path, rel)) return Descriptor::Open(path, kHandleFlags);
    for (const Held& h : m_held)
        if (h.fd.IsOpen() && h.rel == rel) return h.fd.Duplicate();
    auto folder = OpenBelow(rel, kHandleFlags);
    if (folder) Hold(rel, folder.value(), 0, 0);
    return folder;
}

Result<Descriptor> WalkBase::OpenRegularFile(const std::string& path, DescriptorStatus& status,
                                             bool keepAccessTime) {
    std::string rel;
    if (!Below(path, rel) || rel.empty()) return Descriptor::OpenRegularFile(path, status);
    const std::size_t slash = rel.rfind('/');
    const std::string folderRel = slash == std::string::npos ? std::string() : rel.substr(0, slash);
    const std::string name = rel.substr(slash == std::string::npos ? 0 : slash + 1);
    Error error;
    int folderFd = folderRel.empty() ? Top(error) : -1;
    for (const Held& h : m_held)
        if (folderFd < 0 && h.fd.IsOpen() && h.rel == folderRel) folderFd = h.fd.Get();
    Descriptor opened;
    if (folderFd < 0) {
        auto folder = OpenBelow(folderRel, kHandleFlags);
        if (!folder) return folder;
        Hold(folderRel, folder.value(), 0, 0);
        opened = std::move(folder.value());
        folderFd = opened.Get();
    }
    if (keepAccessTime) {
        auto file = OpenIn(folderFd, folderRel, name, status, kFileFlags | O_NOATIME);
        // Not the file's owner: read it as anyone may.
        if (file || file.error().number != EPERM) return file;
    }
    return OpenIn(folderFd, folderRel, name, status, kFileFlags);
}

Result<Descriptor> WalkBase::OpenRegularFileIn(const Descriptor& folder,
                                               std::string_view folderPath, const std::string& name,
                                               DescriptorStatus& status) {
    std::string folderRel;
    if (!Below(folderPath, folderRel)) return folder.OpenRegularFileIn(name, status);
    return OpenIn(folder.Get(), folderRel, name, status, kFileFlags);
}

Result<DescriptorStatus> WalkBase::LinkTarget(const Descriptor& folder, std::string_view folderPath,
                                              const std::string& name) const {
    std::string folderRel;
    if (!Below(folderPath, folderRel)) return ErrorFromNumber(EXDEV);
    const SystemPath systemName(name);
    const int fd = OpenFollowingBeneath(Joined(folderRel, systemName.c_str()), O_PATH | O_CLOEXEC,
                                        folder.Get(), systemName.c_str());
    if (fd < 0) return LastError();
    return Descriptor(fd).Status();
}

Result<Descriptor> WalkBase::OpenIn(int folderFd, const std::string& folderRel,
                                    const std::string& name, DescriptorStatus& status, int flags) {
    const SystemPath systemName(name);
    // A name that is no link is opened where it is, without a lookup of the
    // folders above; a link (ELOOP) is followed from the top, beneath it.
    int fd = OpenAtRetrying(folderFd, systemName.c_str(), flags | O_NOFOLLOW);
    if (fd < 0 && DropHeld(folderFd))
        fd = OpenAtRetrying(folderFd, systemName.c_str(), flags | O_NOFOLLOW);
    if (fd < 0 && errno == ELOOP) {
        Error error;
        if (Top(error) < 0) return Descriptor::KeepRegular(error, status);
        fd = OpenFollowingBeneath(Joined(folderRel, systemName.c_str()), flags, folderFd,
                                  systemName.c_str());
    }
    if (fd < 0) return Descriptor::KeepRegular(LastError(), status);
    return Descriptor::KeepRegular(Descriptor(fd), status);
}

int WalkBase::OpenFollowingBeneath(const std::string& rel, int flags, int folderFd,
                                   const char* name) const {
    if (!m_top.IsOpen()) {
        errno = EXDEV;
        return -1;
    }
    // Past the length of one call, links are followed beneath the folder of
    // the name alone.
    int fd = rel.size() <= kPiece ? OpenAt2(m_top.Get(), rel.c_str(), flags, kLinksInside)
                                  : OpenAt2(folderFd, name, flags, kLinksInside);
    if (fd < 0 && errno == EXDEV) {
        // A link that names a place inside the tree by its full path, or by a
        // way out of it and back in, is refused beneath the top: that place
        // is opened from the top instead (links on from there are followed
        // beneath it as ever).
        const std::string target = LinkTextAt(folderFd, name);
        const std::size_t slash = rel.rfind('/');
        const std::string from =
            m_realTop.empty() ? std::string(SystemPath(m_base).c_str()) : m_realTop;
        std::string normal, inside;
        const bool named =
            !target.empty() && (target[0] == '/' || rel.size() <= kPiece) &&
            Lexically(
                target[0] == '/'
                    ? target
                    : from + rel.substr(0, slash == std::string::npos ? 0 : slash + 1) + target,
                normal) &&
            InsideByName(normal, inside);
        if (named)
            fd = OpenAt2(m_top.Get(), inside.empty() ? "." : inside.c_str(), flags, kLinksInside);
        if (fd < 0) errno = EXDEV;
    }
    // No openat2: no way to know where a link leads before it is followed,
    // so none is.
    if (fd < 0 && errno == ENOSYS) errno = EXDEV;
    return fd;
}

bool WalkBase::InsideByName(std::string_view target, std::string& rel) const {
    if (target.empty() || target[0] != '/') return false;
    const SystemPath named(m_base);
    for (std::string_view top : {std::string_view(m_realTop), std::string_view(named.c_str())}) {
        if (top.empty()) continue;
        if (target.starts_with(top)) {
            rel.assign(target.substr(top.size()));
        } else if (target == top.substr(0, top.size() - 1)) {
            rel.clear();
        } else {
            continue;
        }
        if (rel.empty()) rel = ".";
        return true;
    }
    return false;
}

int WalkBase::OpenLinkTarget(int folderFd, const char* name) const {
    uint64_t device = 0, inode = 0;
    if (!IdentityOf(folderFd, device, inode)) return -1;
    const std::string* rel = HeldPath(device, inode);
    if (!rel) {
        errno = EXDEV;  // not a folder of this walk
        return -1;
    }
    return OpenFollowingBeneath(Joined(*rel, name), O_PATH | O_CLOEXEC, folderFd, name);
}

bool StatLinkTarget(WalkBase* base, int folderFd, const char* name, struct statx& out) {
    constexpr unsigned kMask = STATX_BASIC_STATS | STATX_BTIME;
    if (!base) return statx(folderFd, name, AT_STATX_SYNC_AS_STAT, kMask, &out) == 0;
    const int fd = base->OpenLinkTarget(folderFd, name);
    if (fd < 0) return false;
    const bool ok = statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, kMask, &out) == 0;
    CloseKeepingErrno(fd);
    return ok;
}

}  // namespace kelvane::os
