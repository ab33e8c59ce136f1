#pragma once
// Entry metadata in the shape of the Windows directory search that the list
// rules were written for; the folders themselves are read by FolderReader
// (os/folder_reader.h) and listed by the engine (engine/folder_listing.h).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "core/uint128.h"
#include "os/descriptor.h"
#include "os/file_identity.h"
#include "os/folder_reader.h"
#include "os/walk_base.h"

namespace kelvane::os {

// Windows-style attribute bits.
enum : uint32_t {
    kAttrReadOnly = 0x1,
    kAttrHidden = 0x2,
    kAttrSystem = 0x4,
    kAttrVolumeLabel = 0x8,
    kAttrDirectory = 0x10,
    kAttrArchive = 0x20,
    kAttrNormal = 0x80,
    kAttrTemporary = 0x100,
    kAttrSparse = 0x200,
    kAttrReparsePoint = 0x400,
    kAttrCompressed = 0x800,
    kAttrOffline = 0x1000,
    kAttrNotIndexed = 0x2000,
    kAttrEncrypted = 0x4000,
};

// One entry as the directory search reports it. Times are 100 ns units since
// 1601-01-01 UTC (0 when unknown: the file system keeps no such stamp, or a
// birth time of 0, or a stamp the count cannot hold). Names are the kernel's
// bytes read with NameFromSystem: unchanged under a UTF-8 locale, from the
// locale's code page under another.
//
// The attribute word (engine/list_rules.h builds it): 0x10 for a directory; 0x1 (read-only) when
// the owner has no write permission; 0x2 (hidden) when the name begins with "." (not for "." and
// ".."); 0x4 (system) for devices, FIFOs and sockets; 0x20 (archive) for every other non-directory,
// as NTFS shows freshly written files; 0x400 (reparse point) when the name is a symbolic link, as
// Windows marks its links. Metadata is that of the link target for a symbolic link (the link's own
// when the target is missing); isSymlink says the name is a link. A listing holds its entries
// compactly (os::EntryList); a DirEntry is one entry taken out whole.
struct DirEntry {
    uint64_t creationTime = 0;
    uint64_t lastAccessTime = 0;
    uint64_t lastWriteTime = 0;
    uint32_t sizeHigh = 0;  // 0 for a directory, as the Windows search reports
    uint32_t sizeLow = 0;
    std::string name;
    std::string shortName;  // the 8.3 name beside a long one; POSIX volumes keep none

    // POSIX extras that the heads use (owner, size on disk, links).
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t allocatedBytes = 0;  // st_blocks * 512
    uint32_t attributes = 0;
    uint32_t mode = 0;  // st_mode of the entry (after following a symbolic link)
    uint32_t uid = 0;
    uint32_t gid = 0;
    bool isSymlink = false;  // the name itself is a symbolic link
    // Set by the subfolder search alone: a folder that holds no folders, as its
    // link count tells on a file system that counts subfolders in it (it
    // need not be searched for subfolders). False when not known.
    bool holdsNoFolders = false;
    // Set only when the listing was asked to keep it (ListingPlace): what
    // tells the regular file's content unchanged, as the listing saw it.
    std::optional<FileIdentity> identity;

    uint64_t Size() const { return (uint64_t(sizeHigh) << 32) | sizeLow; }
    bool IsDirectory() const { return (attributes & kAttrDirectory) != 0; }
    std::string_view ShortName() const { return shortName; }
};

// What the folder totals count of a folder's own entries ("." and ".."
// aside): a directory, also through a symbolic link, is a folder; anything
// else a file, by its size (a link's target's, a dangling link's own).
struct FolderCounts {
    UInt128 size = 0;
    uint64_t files = 0;
    uint64_t folders = 0;
};

// Metadata of one path (following symbolic links); isSymlink says whether
// the path's last name is a link.
Result<EntryStatus> StatPath(const std::string& path);

// Whether a name exists at all (a dangling symbolic link counts).
bool ObjectExists(const std::string& path);

// path with each name in its 8.3 form where the volume keeps one (Windows;
// elsewhere path itself); empty when nothing is there.
std::string ShortPath(const std::string& path);

// The target of the symbolic link at path as the link holds it (not
// resolved: a relative target stays relative). Fails when path is no link.
Result<std::string> ReadSymbolicLink(const std::string& path);

// 100 ns units since 1601-01-01 UTC from seconds and nanoseconds since 1970;
// 0 (unknown) for a moment before 1601 or one past what the count holds
// (the year 60056).
uint64_t UnixToFileTime(int64_t seconds, uint32_t nanoseconds);

}  // namespace kelvane::os
