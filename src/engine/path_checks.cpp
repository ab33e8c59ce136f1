/*
 * Both tests answer false for an empty path without asking the file system, and report no errors.
 */
#include "engine/path_checks.h"

#include "os/directory_search.h"

namespace kelvane {

bool PathExists(const std::string& path) { return !path.empty() && os::ObjectExists(path); }

bool FolderExists(const std::string& path) {
    if (path.empty()) return false;
    auto st = os::StatPath(path);
    return st && st->IsDirectory();
}

}  // namespace kelvane
