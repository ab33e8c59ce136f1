#pragma once
// The folder at the top of a walk and how the walk reaches the folders and
// files below it.
#include <cstdint>
#include <string>

#include "core/result.h"
#include "os/descriptor.h"

namespace kelvane::os {

// A folder as the scan saw it; both 0 when not known.
struct FolderIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool Known() const { return device != 0 || inode != 0; }
};

// The folder at the top of a walk, held open by one thread so that the
// folders below it are opened from it: their paths are not looked up from
// the root again for every folder. Each thread holds its own (a worker's
// descriptors are its own). Opens nothing until first asked.
class WalkBase {
public:
    // base: the top folder's path (ending in "/" or not).
    explicit WalkBase(std::string base);
    WalkBase(const WalkBase&) = delete;
    WalkBase& operator=(const WalkBase&) = delete;

    // The folder at path, for listing: through the top folder when path is
    // it or below it, else (or when the top folder cannot be opened, or the
    // rest of the path is too long for one call) as Descriptor::OpenFolder
    // opens it. Links on the way are followed as a full path's are.
    // expected (when known): a folder found to be another one is gone (the
    // tree changed since it was scanned).
    Result<Descriptor> OpenFolder(const std::string& path, FolderIdentity expected = {});

private:
    std::string m_base;  // ends in "/"
    Descriptor m_top;
    bool m_tried = false;  // opened, or failed to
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
