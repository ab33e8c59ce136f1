#pragma once
// What the directory totals hold of a folder.
#include <cstdint>

#include "core/uint128.h"

namespace kelvane {

// Folder size totals are exact (see UInt128).
using FolderSize = UInt128;

struct FolderTotals {
    FolderSize size = 0;  // the files directly inside
    uint64_t files = 0;
    uint64_t folders = 0;
    FolderSize totalSize = 0;  // at every level below (filled by recursive requests)
    uint64_t totalFiles = 0;
    uint64_t totalFolders = 0;
};

// FolderTotals in 32 bytes, as the tree keeps them for every folder;
// FolderTotals that do not fit are kept elsewhere.
struct CompactTotals {
    uint64_t size = 0;
    uint64_t totalSize = 0;
    uint32_t files = 0;
    uint32_t folders = 0;
    uint32_t totalFiles = 0;
    uint32_t totalFolders = 0;

    // Whether every value fits (UINT32_MAX itself is left free as a mark).
    static bool Fits(const FolderTotals& t);
    static CompactTotals Of(const FolderTotals& t);  // t must fit
    FolderTotals Totals() const;
};

}  // namespace kelvane
