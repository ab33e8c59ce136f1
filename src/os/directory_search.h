#pragma once
// Directory search and entry metadata, in the shape of the Windows directory
// search that the list rules were written for.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "core/uint128.h"
#include "os/descriptor.h"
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
// The attribute word: 0x10 for a directory; 0x1 (read-only) when the owner
// has no write permission; 0x2 (hidden) when the name begins with "." (not
// for "." and ".."); 0x4 (system) for devices, FIFOs and sockets; 0x20
// (archive) for every other non-directory, as NTFS shows freshly written
// files; 0x400 (reparse point) when the name is a symbolic link, as Windows
// marks its links. Metadata is that of the link target for a symbolic link
// (the link's own when the target is missing); isSymlink says the name is a
// link. A listing holds its entries compactly (os::EntryList); a DirEntry is
// one entry taken out whole.
struct DirEntry {
    uint64_t creationTime = 0;
    uint64_t lastAccessTime = 0;
    uint64_t lastWriteTime = 0;
    uint32_t sizeHigh = 0;  // 0 for a directory, as the Windows search reports
    uint32_t sizeLow = 0;
    std::string name;

    // POSIX extras that the heads use (owner, size on disk, links).
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t allocatedBytes = 0;  // st_blocks * 512
    uint32_t attributes = 0;
    uint32_t mode = 0;  // st_mode of the entry (after following a symbolic link)
    uint32_t uid = 0;
    uint32_t gid = 0;
    bool isSymlink = false;  // the name itself is a symbolic link
    // Set by FindSubfolders alone: a folder that holds no folders, as its
    // link count tells on a file system that counts subfolders in it (it
    // need not be searched for subfolders). False when not known.
    bool holdsNoFolders = false;

    uint64_t Size() const { return (uint64_t(sizeHigh) << 32) | sizeLow; }
    bool IsDirectory() const { return (attributes & kAttrDirectory) != 0; }
    // The 8.3 name; POSIX volumes keep none.
    std::string_view ShortName() const { return {}; }
};

class EntryList;

// Whether a search keeps an entry (given as the listing will hold it).
using EntryFilter = std::function<bool(const DirEntry&)>;

// Appends to out the entries of folderPath (ending in "/") whose names match
// pattern with the directory-search wildcard rules and that keep (when given)
// keeps, sorted by name, case-insensitively, among themselves. "." and ".."
// are included for every folder but the file-system root, when the pattern
// matches them. Nothing matching is no failure (an empty pattern matches
// nothing); the error is the errno of a folder that cannot be opened or read
// to its end, or of an entry whose metadata the system could not give for
// want of memory or by an I/O error. out is left as it was on a failure.
// In a large folder several threads query the entries, so keep may be
// called from several threads at once.
Result<void> FindFiles(const std::string& folderPath, std::string_view pattern, EntryList& out,
                       const EntryFilter& keep = {}, const FolderPlace& place = {});

// The folders in folderPath (symbolic links to folders, "." and ".." left
// out), sorted as FindFiles sorts, with their device and inode: out is
// cleared first. Only names that may be folders are queried, so plain files
// and links cost nothing beyond reading the directory. Fails as FindFiles
// does.
Result<void> FindSubfolders(const std::string& folderPath, std::vector<DirEntry>& out,
                            const FolderPlace& place = {});

// What the folder totals count of a folder's own entries ("." and ".."
// aside): a directory, also through a symbolic link, is a folder; anything
// else a file, by its size (a link's target's, a dangling link's own).
struct FolderCounts {
    UInt128 size = 0;
    uint64_t files = 0;
    uint64_t folders = 0;
};

// FindSubfolders that also counts every entry of the folder into counts
// (cleared first). An entry that FindSubfolders would not have queried and
// whose metadata cannot be had is no failure: it is left uncounted.
Result<void> FindSubfolders(const std::string& folderPath, std::vector<DirEntry>& out,
                            FolderCounts& counts, const FolderPlace& place = {});

// Metadata of one path (following symbolic links), filled as FindFiles does.
Result<DirEntry> StatPath(const std::string& path);

// Whether a name exists at all (a dangling symbolic link counts).
bool ObjectExists(const std::string& path);

// The target of the symbolic link at path as the link holds it (not
// resolved: a relative target stays relative). Fails when path is no link.
Result<std::string> ReadSymbolicLink(const std::string& path);

// Directory-search wildcard: "*" any run, "?" one character, letters
// regardless of case; "*.*" matches every name, also one without a dot (a
// trailing ".*" also matches the end of a name without extension).
bool WildcardMatch(std::string_view pattern, std::string_view name);

// 100 ns units since 1601-01-01 UTC from seconds and nanoseconds since 1970;
// 0 (unknown) for a moment before 1601 or one past what the count holds
// (the year 60056).
uint64_t UnixToFileTime(int64_t seconds, uint32_t nanoseconds);

}  // namespace kelvane::os
