#pragma once
// Where a symbolic link met by the walk leads, and the device numbering of
// the walk, for the Linux sources alone.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdint>

#include "os/walk_base.h"

namespace kelvane::os {

// The device number as DirEntry::device, FolderIdentity and fstat give it.
inline uint64_t DeviceOf(const struct statx& st) {
    return uint64_t(makedev(st.stx_dev_major, st.stx_dev_minor));
}

// What the symbolic link name inside the open folder folderFd leads to, when
// it leads to something inside the walk's tree (base: the calling thread's
// hold on its top; null: no tree, any target). False (errno set) when it
// leads nowhere or out of the tree: the entry then has the link's own
// metadata, as a dangling link has.
bool StatLinkTarget(WalkBase* base, int folderFd, const char* name, struct statx& out);

}  // namespace kelvane::os
