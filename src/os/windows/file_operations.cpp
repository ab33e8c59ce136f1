/*
 * Makes and removes files and folders, compares two paths and finds a path's parent. MakeFolders
 * and ParentFolder work together: when a parent is missing, the first calls itself on what the
 * second returns.
 */
#include "os/file_operations.h"

#include "os/windows/file_handles.h"
#include "os/windows/wide_path.h"

namespace kelvane::os {

Result<void> MakeFolders(const std::string& folder, unsigned /*mode*/) {
    if (folder.empty()) return {};
    const std::wstring wide = windows::LongPath(folder);
    if (::CreateDirectoryW(wide.c_str(), nullptr)) return {};
    DWORD code = ::GetLastError();
    // An existing folder is what was asked for; an existing file of that name is an error.
    if (code == ERROR_ALREADY_EXISTS) {
        const DWORD a = ::GetFileAttributesW(wide.c_str());
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) return {};
        return windows::ErrorFromCode(ERROR_ALREADY_EXISTS);
    }
    // Only a missing parent is worth going up for. For "C:\a\b" with no "C:\a", the call fails,
    // makes "C:\a" and then tries "C:\a\b" again.
    if (code != ERROR_PATH_NOT_FOUND) return windows::ErrorFromCode(code);
    const std::string parent = ParentFolder(folder);
    // Ends the recursion at a root, which is its own parent: "C:\" yields "C:\".
    if (parent.empty() || parent == folder) return windows::ErrorFromCode(code);
    if (auto made = MakeFolders(parent); !made) return made;
    // Another program may have made the folder since the first attempt.
    if (::CreateDirectoryW(wide.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS)
        return {};
    return windows::LastWin32Error();
}

Result<void> RemoveFile(const std::string& path) {
    if (::DeleteFileW(windows::LongPath(path).c_str())) return {};
    return windows::LastWin32Error();
}

bool RemoveEmptyFolder(const std::string& folder) {
    return ::RemoveDirectoryW(windows::LongPath(folder).c_str()) != 0;
}

bool SameFile(const std::string& a, const std::string& b) {
    auto fa =
        windows::OpenHandle(a, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    auto fb =
        windows::OpenHandle(b, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    // Both files are held open during the comparison, so neither index can pass to another file
    // meanwhile.
    if (fa && fb) {
        auto sa = fa->Status(), sb = fb->Status();
        return sa && sb && sa->device == sb->device && sa->inode == sb->inode;
    }
    // If only one can be opened they are taken as different. If neither can, the names decide,
    // ignoring case.
    if (fa || fb) return false;
    const std::wstring la = windows::LongPath(a), lb = windows::LongPath(b);
    return ::CompareStringOrdinal(la.c_str(), int(la.size()), lb.c_str(), int(lb.size()), TRUE) ==
           CSTR_EQUAL;
}

std::string ParentFolder(const std::string& path) {
    const std::size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos) {
        // "C:name" lies in the current folder of C:.
        return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : std::string();
    }
    if (cut == 0) return path.substr(0, 1);
    // Keeps the separator, because "C:" alone would mean the current folder of that drive. "C:\a"
    // gives "C:\", while "C:\a\b" gives "C:\a".
    if (cut == 2 && path[1] == ':') return path.substr(0, 3);  // "C:\"
    return path.substr(0, cut);
}

}  // namespace kelvane::os
