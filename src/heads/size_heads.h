#pragma once
// Size and count heads.
#include <cstdint>
#include <memory>
#include <string>

#include "heads/head_context.h"

namespace kelvane {

enum SizeHead {
    kHeadSize, kHeadSizeOnDisk, kHeadDirSize, kHeadDirTotalSize, kHeadDirFiles,
    kHeadDirTotalFiles, kHeadDirDirs, kHeadDirTotalDirs, kHeadCompressedSize
};
// The size from the two halves the directory search reports.
uint64_t GetRealFileSize(uint32_t sizeLow, uint32_t sizeHigh);
std::string SizeHeadValue(int selector, const char* key, const EntryContext& ctx);
// A fresh per-run cache of directory totals.
std::shared_ptr<FolderTotalsCache> MakeFolderTotalsCache();

}  // namespace kelvane
