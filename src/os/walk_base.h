#pragma once
// The os layer: the only code that calls the system, one header per
// service, the Linux sources in os/linux/. It reads (os/folder_reader.h) and
// opens beneath the walk's top (this header); the rules of a list live above
// it, so that every system lists by the same rules.
//
// The folder at the top of a walk and how the walk reaches the folders and
// files below it: never through a link, never out of the tree.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "os/descriptor.h"

namespace kelvane::os {

// A folder as the scan saw it (device as DirEntry::device gives it); both 0
// when not known.
struct FolderIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool Known() const { return device != 0 || inode != 0; }
};

// The folder at the top of a walk, held open by one thread so that the
// folders and files below it are opened from it, beneath it: a folder is
// reached through no symbolic link (one that took a folder's place since the
// scan is refused, Denied), and a file read for a row is reached through
// links only while they stay inside the tree. The top itself is opened by its
// path as the user named it (links there are the user's choice).
//
// A few of the folders opened last stay held, so that a folder is opened
// from the nearest of them (one name below its parent) and not by its whole
// path from the top again: a deep chain costs one lookup per folder, and so
// does each of a run of siblings.
//
// Each thread holds its own (a worker's descriptors are its own). Opens
// nothing until first asked.
class WalkBase {
public:
    // base: the top folder's path (ending in "/" or not).
    explicit WalkBase(std::string base);
    WalkBase(const WalkBase&) = delete;
    WalkBase& operator=(const WalkBase&) = delete;

    // The folder at path, for listing. A path that is not the top's or below
    // it is opened as Descriptor::OpenFolder opens it. expected (when known):
    // a folder found to be another one fails with cause Gone (the tree
    // changed since it was scanned).
    Result<Descriptor> OpenFolder(const std::string& path, FolderIdentity expected = {});

    // The regular file at path for reading, as Descriptor::OpenRegularFile
    // opens it, but beneath the top: a link is followed only while it leads
    // to something inside the tree; one that leads out fails with cause
    // Denied. A path not below the top is opened as named. keepAccessTime:
    // the read leaves the file's access time as it was where we may
    // (O_NOATIME, for a look at its first bytes).
    Result<Descriptor> OpenRegularFile(const std::string& path, DescriptorStatus& status,
                                       bool keepAccessTime = false);

    // The folder at path as a handle to open its files by name (no listing
    // permission needed), reached as OpenFolder reaches it.
    Result<Descriptor> OpenFileFolder(const std::string& path);
    // The regular file called name in folder (from OpenFileFolder of
    // folderPath, ending in "/" or not): opened in it when it is no link,
    // else as OpenRegularFile opens folderPath + name.
    Result<Descriptor> OpenRegularFileIn(const Descriptor& folder, std::string_view folderPath,
                                         const std::string& name, DescriptorStatus& status);

    // What the symbolic link name in folder (open at folderPath, below the
    // top) leads to, when it leads to something inside the tree; else an
    // error (Denied when it leads out).
    Result<DescriptorStatus> LinkTarget(const Descriptor& folder, std::string_view folderPath,
                                        const std::string& name) const;

    // What the symbolic link name in folderFd (a folder this base opened
    // last, still open) leads to, as a handle (O_PATH) to query, when it
    // leads to something inside the tree; else -1. Touches nothing of this
    // base: the threads that query a folder's entries for its owner may call
    // it at once.
    int OpenLinkTarget(int folderFd, const char* name) const;

    // The top as given, ending in "/".
    const std::string& Top() const { return m_base; }

private:
    // A folder opened lately: its path below the top ("" the top), a
    // descriptor of it (closed when none could be kept) and what it is.
    struct Held {
        std::string rel;
        Descriptor fd;
        uint64_t device = 0, inode = 0;
        uint64_t used = 0;  // when last used, for the choice of the one to drop
    };
    static constexpr std::size_t kHeld = 8;
    // The folders that OpenFolder holds have paths below the top at least
    // this long.
    static constexpr std::size_t kHeldLength = 96;

    // Whether path is the top or below it; rel receives the rest, without
    // slashes at either end.
    bool Below(std::string_view path, std::string& rel) const;
    // The top's descriptor (O_PATH), opened at the first call; -1 with the
    // open's error in error.
    int Top(Error& error);
    // The folder rel below the top, opened with flags through no link from
    // the nearest held folder above it.
    Result<Descriptor> OpenBelow(const std::string& rel, int flags);
    void Hold(const std::string& rel, const Descriptor& fd, uint64_t device, uint64_t inode);
    void Hold(const std::string& rel, Descriptor&& fd, uint64_t device, uint64_t inode);
    // Holds the folder above rel when the folder opened before rel was in it
    // too, so that siblings opened one after another are each one name below
    // a held folder.
    void HoldParentOfSiblings(const std::string& rel);
    // The last folder OpenFolder opened without holding it, for
    // OpenLinkTarget.
    void Remember(const std::string& rel, uint64_t device, uint64_t inode);
    // When errno says the descriptors ran out: closes the held ones but keep,
    // and says whether any was (errno stays).
    bool DropHeld(int keep);
    // The path below the top of a held folder that is (device, inode); null
    // when none is.
    const std::string* HeldPath(uint64_t device, uint64_t inode) const;
    // The regular file name in the open folder folderFd, which is folderRel
    // below the top.
    Result<Descriptor> OpenIn(int folderFd, const std::string& folderRel, const std::string& name,
                              DescriptorStatus& status, int flags);
    // What rel (a system path) below the top leads to, following links beneath it, opened
    // with flags; folderFd and name: the same as the open folder of it and
    // the name in it, tried when rel is too long for one call.
    int OpenFollowingBeneath(const std::string& rel, int flags, int folderFd,
                             const char* name) const;
    // rel of an absolute link target that names a place inside the tree.
    bool InsideByName(std::string_view target, std::string& rel) const;

    std::string m_base;  // ends in "/"
    Descriptor m_top;
    std::optional<Error> m_topError;
    std::string m_realTop;  // the top's path without links, "/"-ended (once it is open)
    uint64_t m_topDevice = 0, m_topInode = 0;
    std::array<Held, kHeld> m_held;
    Held m_last;               // no descriptor
    std::string m_lastParent;  // the folder above the one OpenFolder opened last
    uint64_t m_clock = 0;
};

// How a search reaches its folder.
struct FolderPlace {
    FolderPlace(WalkBase* walkBase = nullptr, bool subfolder = false, FolderIdentity seen = {})
        : base(walkBase), isSubfolder(subfolder), identity(seen) {}

    // Through base when the folder is base's own or below it; else, or
    // when it cannot be had there, by the full path.
    WalkBase* base = nullptr;
    // The folder was met by its name inside a folder of the walk: it is no
    // file-system root, and its "." and ".." need no metadata query (no row
    // is made of them): they may come with their names and the directory
    // attribute alone.
    bool isSubfolder = false;
    // The folder as the scan saw it, when it did.
    FolderIdentity identity;
};

}  // namespace kelvane::os
