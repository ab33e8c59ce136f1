#include "engine/path_checks.h"

#include "os/directory_search.h"

namespace kelvane {

bool PathExists(const std::string& path) { return !path.empty() && platform::ObjectExists(path); }

bool FolderExists(const std::string& path) {
    if (path.empty()) return false;
    auto st = platform::StatPath(path);
    return st && st->IsDirectory();
}

}  // namespace kelvane
