#pragma once
// What a path names, and the whole content of a small regular file.
#include <string>

#include "core/result.h"

namespace kelvane::os {

enum class PathKind { Missing, File, Folder, Other };

// What the path names, following symbolic links.
PathKind GetPathKind(const std::string& path);

// The whole content of a regular file. Error number ENOENT when it does not
// exist, EISDIR for a folder, EINVAL for a FIFO, device or socket.
Result<std::string> ReadFileBytes(const std::string& path);

}  // namespace kelvane::os
