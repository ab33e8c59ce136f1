/*
 * Computes the name and path fields of a row from the entry's name, its folder path and the values
 * kept for the run. ComputePathRunValues derives those values from baseFolder, so it must run
 * after baseFolder is set and before NameHeadValue is asked for the base, root or drive heads.
 */
#include "heads/name_heads.h"

#include "os/directory_search.h"
#include "os/locale_text.h"
#include "os/mount.h"
#include "text/path_syntax.h"

namespace kelvane {
namespace {

// Cuts at the last dot: "a.tar.gz" yields "gz" before the change of case, ".profile" yields
// "profile", and a name ending in a dot yields nothing.
std::string Extension(const os::DirEntry& e) {
    if (e.IsDirectory()) return {};
    const auto dot = e.name.rfind('.');
    if (dot == std::string::npos) return {};
    return os::ToUpperText(std::string_view(e.name).substr(dot + 1));
}

std::string DirName(std::string_view folder) {
    if (folder.size() < 2) return {};  // "/" (or nothing): no folder name
    const auto p = text::LastPathSeparator(folder.substr(0, folder.size() - 1));
    if (p == std::string_view::npos) return {};
    // The length leaves out both separators. For "/a/bc/" the size is 6 and p is 2, so two
    // characters from position 3 give "bc".
    return std::string(folder.substr(p + 1, folder.size() - 2 - p));
}

}  // namespace

std::string NameHeadValue(NameHead head, const EntryContext& ctx) {
    const auto& e = ctx.entry;
    switch (head) {
        case NameHead::FileName:
            return e.name;
        case NameHead::FullPath:
            return std::string(ctx.fullPath);
        case NameHead::RelativePath: {
            // The folder path always starts with the base folder; only that
            // leading copy is the base (a later copy belongs to a subfolder).
            std::string_view f = ctx.folderPath;
            const std::string& b = ctx.run.baseFolder;
            if (!b.empty() && f.substr(0, b.size()) == b) f.remove_prefix(b.size());
            return std::string(f) + e.name;
        }
        case NameHead::Extension:
            return Extension(e);
        case NameHead::DirName:
            return DirName(ctx.folderPath);
        case NameHead::DirFullPath:
            return text::WithoutFinalSeparator(ctx.folderPath);
        case NameHead::BaseDirName:
            return ctx.run.basePath;
        case NameHead::RootDirName:
            return ctx.run.rootPath;
        case NameHead::DosName:
            // An entry without a short name shows its ordinary name instead of an empty field.
            return e.ShortName().empty() ? e.name : std::string(e.ShortName());
        case NameHead::DosFullPath:
            return GetShortPath(std::string(ctx.fullPath));
        case NameHead::DriveLetter:
            return ctx.run.driveLetter;
        default:
            return {};
    }
}

void ComputePathRunValues(RunValues& run) {
    const std::string& b = run.baseFolder;
    // Cleared first because some branches below set neither value, and a reused run would keep the
    // old ones.
    run.driveLetter.clear();
    run.rootPath.clear();
    if (text::kNativePathStyle == text::PathStyle::Windows) {
        // "C:\data" is on drive C; "\\server\share\data" on a share.
        if (const std::size_t colon = b.find(':'); colon != std::string::npos) {
            run.driveLetter = b.substr(0, colon);
            run.rootPath = run.driveLetter + ":\\";
        } else if (b.starts_with("\\\\")) {
            const std::size_t a = b.find('\\', 2);
            // The npos test matters, since npos + 1 wraps to 0 and the search would find the
            // leading backslash.
            const std::size_t end = a == std::string::npos ? a : b.find('\\', a + 1);
            // For "\\server\share\data" a is 8 and end is 14, so the root is the first 15
            // characters, up to and including the backslash after "share".
            if (end != std::string::npos) run.rootPath = b.substr(0, end + 1);
        }
    } else if (text::IsAbsolutePath(b)) {
        run.rootPath = os::MountPointOf(b);
    }
    // A folder path without its final separator, except a root ("/", "C:\").
    run.basePath = text::WithoutFinalSeparator(b);
}

std::string GetShortPath(const std::string& path) { return os::ShortPath(path); }

std::string GetFileName(const std::string& path) {
    const auto slash = text::LastPathSeparator(path);
    return slash == std::string::npos ? std::string() : path.substr(slash + 1);
}

std::string AddLastBackSlash(const std::string& path) {
    if (text::EndsWithPathSeparator(path)) return path;
    return path + text::PathSeparator();
}

}  // namespace kelvane
