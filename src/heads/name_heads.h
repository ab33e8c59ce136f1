#pragma once
// Name and path heads, and the per-run path values.
#include <string>

#include "heads/head_context.h"

namespace kelvane {

enum NameHead {
    kHeadFileName, kHeadFullPath, kHeadRelativePath, kHeadExtension, kHeadDirName,
    kHeadDirFullPath, kHeadBaseDirName, kHeadRootDirName, kHeadDosName, kHeadDosFullPath,
    kHeadDriveLetter
};
std::string NameHeadValue(int selector, const char* key, const EntryContext& ctx);
// Fills driveLetter, rootPath and basePath of run from run.baseFolder.
void ComputePathRunValues(RunValues& run);

}  // namespace kelvane
