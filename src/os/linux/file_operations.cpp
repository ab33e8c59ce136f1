/*
 * Creates and removes folders and files by path, and tells whether two paths mean the same file.
 * MakeFolders and RemoveFile hand back the system's error, while RemoveEmptyFolder and SameFile
 * give only a bool.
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
#include "os/system_error.h"
#include "os/whole_file.h"

namespace kelvane::os {

std::string ParentFolder(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return "";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

Result<void> MakeFolders(const std::string& folder, unsigned mode) {
    if (folder.empty()) return {};
    std::string partial;
    size_t pos = 0;
    // For "/a/b" the prefixes are "" (skipped), "/a" and "/a/b"; pos then becomes 5, past the size
    // of 4, and the loop ends.
    while (pos <= folder.size()) {
        size_t slash = folder.find('/', pos);
        if (slash == std::string::npos) slash = folder.size();
        partial = folder.substr(0, slash);
        pos = slash + 1;
        if (partial.empty()) continue;  // the leading "/"
        if (::mkdir(SystemPath(partial).c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
            return LastError();
    }
    // EEXIST also comes back when a plain file has the name, so the loop alone does not prove that
    // a folder is there.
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

namespace {

// The folder of path resolved (links, "." and ".."), then its name.
std::string ResolvedName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : path.substr(0, slash);
    // Given a null buffer, realpath allocates the result, which must be freed here.
    char* real = ::realpath(folder.c_str(), nullptr);
    if (!real) return {};
    std::string out(real);
    std::free(real);
    return out + "/" + (slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    struct stat sa, sb;
    const bool hasA = ::stat(a.c_str(), &sa) == 0;
    const bool hasB = ::stat(b.c_str(), &sb) == 0;
    if (hasA && hasB) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // Only one of the two can be reached, so they cannot be one file.
    if (hasA || hasB) return false;
    // With neither reachable there are no inodes to compare, so the resolved folder plus the name
    // decides: "./new" and "new" match. If the folder of a does not resolve, the answer is false.
    const std::string ra = ResolvedName(a);
    return !ra.empty() && ra == ResolvedName(b);
}

}  // namespace kelvane::os
