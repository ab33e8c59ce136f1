/*
 * Creates folders, removes files and empty folders with POSIX calls, and finds a path's parent
 * from its text alone. RemoveEmptyFolder tells only success or failure; the other two system
 * operations hand back the error.
 */
#include "os/file_operations.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <utility>

#include "os/locale_text.h"
#include "os/whole_file.h"

namespace kelvane::os {

std::string ParentFolder(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return "";
    // "/etc" gives "/": cutting at 0 would give "", the answer for a path without a slash.
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

Result<void> MakeFolders(const std::string& folder, unsigned mode) {
    if (folder.empty()) return {};
    std::string partial;
    size_t pos = 0;
    while (pos <= folder.size()) {
        size_t slash = folder.find('/', pos);
        if (slash == std::string::npos) slash = folder.size();
        // "/a/b" is made as "/a", then "/a/b".
        partial = folder.substr(0, slash);
        pos = slash + 1;
        if (partial.empty()) continue;  // the leading "/"
        if (::mkdir(SystemPath(partial).c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
            return LastError();
    }
    // mkdir reports EEXIST for a plain file of that name too, so the result must still prove to be
    // a folder.
    if (GetPathKind(folder) != PathKind::Folder) return ErrorFromNumber(ENOTDIR);
    return {};
}

Result<void> RemoveFile(const std::string& path) {
    if (::unlink(SystemPath(path).c_str()) != 0) return LastError();
    return {};
}

bool RemoveEmptyFolder(const std::string& folder) {
    return ::rmdir(SystemPath(folder).c_str()) == 0;
}

}  // namespace kelvane::os
