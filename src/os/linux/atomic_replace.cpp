#include "os/atomic_replace.h"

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

#include "os/descriptor.h"
#include "os/file_operations.h"
#include "os/folder_reader.h"
#include "os/locale_text.h"
#include "os/system_error.h"
#include "os/whole_file.h"

namespace kelvane::os {

namespace {

// The file a symbolic link finally names (the path itself when it is none or
// the link dangles), so that replacing it keeps the link in place.
std::string FollowLinks(const std::string& path) {
    struct stat st;
    if (::lstat(SystemPath(path).c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* real = ::realpath(SystemPath(path).c_str(), nullptr);
    if (!real) return path;
    std::string out = NameFromSystem(real);
    std::free(real);
    return out;
}

std::string TempName(const std::string& target, int attempt) {
    static std::atomic<unsigned> counter{0};
    return target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(attempt);
}

// Temporary files that a process killed in the middle of a save left beside
// target ("<name>.tmp-<pid>-..."): removed once their writer is gone, so they
// do not pile up. Files of a writer still running are left alone.
void RemoveOrphanedTemps(const std::string& target) {
    const std::string folder = ParentFolder(target);
    const std::string prefix = target.substr(folder.empty() ? 0 : folder.size() + 1) + ".tmp-";
    auto opened = FolderReader::Open(folder);
    FolderNames names;
    if (!opened || !opened->ReadNames(names)) return;
    for (std::size_t i = 0; i < names.Count(); ++i) {
        const std::string name(names.Name(i));
        if (name.substr(0, prefix.size()) != prefix) continue;
        const std::string rest(name.substr(prefix.size()));
        char* end = nullptr;
        const long pid = std::strtol(rest.c_str(), &end, 10);
        if (end == rest.c_str() || *end != '-' || pid <= 0 || pid > INT_MAX) continue;
        if (pid == ::getpid()) continue;
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        const std::string path =
            (folder.empty() ? std::string() : folder + "/") + std::string(name);
        ::unlink(SystemPath(path).c_str());
    }
}

}  // namespace

Result<void> ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                                   unsigned newFileMode) {
    if (path.empty()) return ErrorFromNumber(ENOENT);
    const std::string target = FollowLinks(path);
    struct stat old;
    const bool exists = ::stat(SystemPath(target).c_str(), &old) == 0;
    if (exists) {
        if (!S_ISREG(old.st_mode)) return ErrorFromNumber(S_ISDIR(old.st_mode) ? EISDIR : EINVAL);
        // A read-only file stays read-only, even for root and even though the
        // rename alone would be allowed by the folder's permissions.
        if ((old.st_mode & 0222) == 0 || ::access(SystemPath(target).c_str(), W_OK) != 0)
            return ErrorFromNumber(EACCES);
    }

    std::string temp;
    Descriptor file;
    for (int attempt = 0; !file.IsOpen() && attempt < 100; ++attempt) {
        temp = TempName(target, attempt);
        auto created = Descriptor::Open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                        exists ? 0600 : newFileMode);
        if (created)
            file = std::move(created.value());
        else if (created.error().number != EEXIST)
            return created.error();
    }
    if (!file.IsOpen()) return ErrorFromNumber(EEXIST);

    auto fail = [&](Error e) -> Result<void> {
        file.Close();
        ::unlink(SystemPath(temp).c_str());
        return e;
    };
    const int fd = file.Get();
    if (exists) {
        if (::fchmod(fd, old.st_mode & 07777) != 0) return fail(LastError());
        // Keep the owner where we may (root editing a user's file); failure is harmless.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            }
        }
    }
    if (auto written = file.WriteAll(bytes.data(), bytes.size()); !written)
        return fail(written.error());
    if (::fsync(fd) != 0) return fail(LastError());
    if (::close(file.Release()) != 0) return fail(LastError());
    if (::rename(SystemPath(temp).c_str(), SystemPath(target).c_str()) != 0)
        return fail(LastError());

    // The rename itself reaches the disk with the folder's entry.
    std::string folder = ParentFolder(target);
    auto folderFile = Descriptor::OpenFolder(folder.empty() ? "." : folder);
    if (folderFile) ::fsync(folderFile->Get());
    RemoveOrphanedTemps(target);
    return {};
}

bool CanReplaceFile(const std::string& path) {
    if (path.empty()) return false;
    const std::string target = FollowLinks(path);
    struct stat st;
    if (::stat(SystemPath(target).c_str(), &st) == 0)
        return S_ISREG(st.st_mode) && (st.st_mode & 0222) != 0 &&
               ::access(SystemPath(target).c_str(), W_OK) == 0;
    std::string folder = ParentFolder(target);
    if (folder.empty()) folder = ".";
    return GetPathKind(folder) == PathKind::Folder &&
           ::access(SystemPath(folder).c_str(), W_OK | X_OK) == 0;
}

}  // namespace kelvane::os
