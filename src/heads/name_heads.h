#pragma once
// Name and path heads, the per-run path values, and the small path routines
// other parts share. Paths use "/"; folder paths end in "/".
#include <string>

#include "heads/head_context.h"

namespace kelvane {

enum NameHead {
    kHeadFileName,
    kHeadFullPath,
    kHeadRelativePath,
    kHeadExtension,
    kHeadDirName,
    kHeadDirFullPath,
    kHeadBaseDirName,
    kHeadRootDirName,
    kHeadDosName,
    kHeadDosFullPath,
    kHeadDriveLetter
};
std::string NameHeadValue(int selector, const char* key, const EntryContext& ctx);
// Fills driveLetter (always empty), rootPath (the mount point of the base
// folder's volume, ending in "/"; empty for a relative or missing base
// folder) and basePath of run from run.baseFolder.
void ComputePathRunValues(RunValues& run);

// The path as the volume's short names spell it: POSIX volumes keep none, so
// the path itself while it exists, else empty.
std::string GetShortPath(const std::string& path);
// The part after the last "/"; empty when there is none.
std::string GetFileName(const std::string& path);
// path with "/" appended unless it ends in one ("" gives "/").
std::string AddLastBackSlash(const std::string& path);

}  // namespace kelvane
