#pragma once
// Every cache the heads keep while a run computes its rows. A run makes one
// per worker thread (and one when it has no workers) and drops them when it
// ends, so nothing read in one run is shown by the next: a file changed
// between two runs shows its new properties, whatever the number of workers.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "checksum/checksum_set.h"
#include "heads/security_heads.h"
#include "heads/shortcut_heads.h"
#include "heads/size_heads.h"
#include "heads/version_heads.h"
#include "os/mime_types.h"
#include "os/walk_base.h"

namespace kelvane {

struct RowCaches {
    VersionCache version;
    ShortcutCache shortcut;
    AccountNames accounts;
    ClusterSizeCache clusters;
    ChecksumBuffer checksumBuffer;
    os::TypeDescriptions typeDescriptions;
    // The values of the row being built (RowBuilder), kept for their room.
    std::vector<std::string> rowValues;
    // The readers' failures for want of descriptors or memory, besides
    // those the caches above keep.
    ReadShortage shortage;

    // The first such failure of any reader since the last call (the row
    // being built then fails the run), every one cleared.
    std::optional<Error> TakeShortage() {
        std::optional<Error> first;
        for (ReadShortage* s :
             {&shortage, &version.shortage, &shortcut.shortage, &typeDescriptions.shortage})
            if (auto e = s->Take(); e && !first) first = std::move(e);
        return first;
    }

    // The worker's hold on the walk's top, beneath which the heads open every
    // file they read: a link that leads out of the listed folder reads as an
    // unreadable file. Null until UseTree (a file asked alone, a test): files
    // are then opened by their paths.
    os::WalkBase* tree = nullptr;

    // Makes the hold on top (the run's base folder) at the first call.
    void UseTree(const std::string& top) {
        if (tree || top.empty()) return;
        m_tree = std::make_unique<os::WalkBase>(top);
        tree = m_tree.get();
        version.SetTree(tree);
        shortcut.SetTree(tree);
        checksumBuffer.tree = tree;
        typeDescriptions.tree = tree;
    }

private:
    std::unique_ptr<os::WalkBase> m_tree;
};

}  // namespace kelvane
