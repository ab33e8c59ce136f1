#pragma once
// Name and path heads, the per-run path values, and the small path routines
// other parts share. Paths use "/"; folder paths end in "/".
#include <string>

#include "heads/head_context.h"

namespace kelvane {

enum class NameHead {
    FileName,
    FullPath,
    RelativePath,
    Extension,
    DirName,
    DirFullPath,
    BaseDirName,
    RootDirName,
    DosName,
    DosFullPath,
    DriveLetter
};
std::string NameHeadValue(NameHead head, const EntryContext& ctx);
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
