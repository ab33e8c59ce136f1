#pragma once
// Size and count heads.
#include <memory>
#include <string>

#include "heads/head_context.h"

namespace kelvane {

enum SizeHead {
    kHeadSize, kHeadSizeOnDisk, kHeadDirSize, kHeadDirTotalSize, kHeadDirFiles,
    kHeadDirTotalFiles, kHeadDirDirs, kHeadDirTotalDirs, kHeadCompressedSize
};
std::string SizeHeadValue(int selector, const char* key, const EntryContext& ctx);
// A fresh per-run cache of directory totals.
std::shared_ptr<FolderTotalsCache> MakeFolderTotalsCache();

}  // namespace kelvane
