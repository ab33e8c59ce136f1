#pragma once
// Every cache the heads keep while a run computes its rows. A run makes one
// per worker thread (and one when it has no workers) and drops them when it
// ends, so nothing read in one run is shown by the next: a file changed
// between two runs shows its new properties, whatever the number of workers.
#include "checksum/checksum_set.h"
#include "heads/security_heads.h"
#include "heads/shortcut_heads.h"
#include "heads/size_heads.h"
#include "heads/version_heads.h"
#include "os/mime_types.h"

namespace kelvane {

struct RowCaches {
    VersionCache version;
    ShortcutCache shortcut;
    AccountNames accounts;
    ClusterSizeCache clusters;
    ChecksumBuffer checksumBuffer;
    os::TypeDescriptions typeDescriptions;
};

}  // namespace kelvane
