#pragma once
// Where a symbolic link met by the walk leads, for the Linux sources alone.
#include <fcntl.h>
#include <sys/stat.h>

#include "os/walk_base.h"

namespace kelvane::os {

// What the symbolic link name inside the open folder folderFd leads to, when
// it leads to something inside the walk's tree (base: the calling thread's
// hold on its top; null: no tree, any target). False (errno set) when it
// leads nowhere or out of the tree: the entry then has the link's own
// metadata, as a dangling link has.
bool StatLinkTarget(WalkBase* base, int folderFd, const char* name, struct statx& out);

}  // namespace kelvane::os
