#pragma once
// Making and removing folders and files, and the folder part of a path.
#include <string>

#include "core/result.h"

namespace kelvane::os {

// Creates folder and its missing parents (mode less the umask).
Result<void> MakeFolders(const std::string& folder, unsigned mode = 0700);

// Removes one file (not a folder).
Result<void> RemoveFile(const std::string& path);
// Removes a folder when it is empty; false otherwise.
bool RemoveEmptyFolder(const std::string& folder);

// Whether two paths name one file: the same device and inode when both
// exist; when neither exists, the same name in the same folder (links and
// "." resolved). False when only one of them exists.
bool SameFile(const std::string& a, const std::string& b);

// The folder part of a path ("" when it has no "/", "/" for "/x").
std::string ParentFolder(const std::string& path);

}  // namespace kelvane::os
