#include "os/walk_base.h"

#include "os/windows/file_handles.h"
#include "os/windows/wide_path.h"
#include "text/path_syntax.h"

namespace kelvane::os {
namespace {

bool IsSeparator(char c) { return text::IsPathSeparator(c); }

// Whether path lies at or beneath folder (both without links), case
// insensitively as NTFS compares names.
bool Beneath(const std::string& path, const std::string& folder) {
    std::wstring p = windows::Wide(path), f = windows::Wide(folder);
    while (!f.empty() && f.back() == L'\\') f.pop_back();
    if (p.size() < f.size()) return false;
    if (::CompareStringOrdinal(p.c_str(), int(f.size()), f.c_str(), int(f.size()), TRUE) !=
        CSTR_EQUAL)
        return false;
    return p.size() == f.size() || p[f.size()] == L'\\';
}

}  // namespace

WalkBase::WalkBase(std::string base) : m_base(std::move(base)) {
    if (m_base.empty() || !IsSeparator(m_base.back())) m_base += '\\';
}

// The top's own path without links, found once; where a file reached
// through a link may lie.
int WalkBase::Top(Error& error) {
    if (m_topError) {
        error = *m_topError;
        return -1;
    }
    if (!m_realTop.empty()) return 0;
    auto top = windows::OpenFolderHandle(m_base, false);
    Result<std::string> real =
        top ? windows::PathOf(top.value()) : Result<std::string>(top.error());
    if (!real) {
        m_topError = real.error();
        error = real.error();
        return -1;
    }
    m_realTop = real.value();
    return 0;
}

Result<Descriptor> WalkBase::OpenFolder(const std::string& path, FolderIdentity expected) {
    // The top may be reached through a link the user named; below it no
    // folder is entered through one.
    std::string rel;
    const bool below = Below(path, rel) && !rel.empty();
    auto folder = windows::OpenFolderHandle(path, below);
    if (!folder || !expected.Known()) return folder;
    auto st = folder->Status();
    if (!st) return st.error();
    if (st->device != expected.device || st->inode != expected.inode)
        return windows::ErrorFromCode(ERROR_FILE_NOT_FOUND);  // replaced meanwhile
    return folder;
}

Result<Descriptor> WalkBase::OpenRegularFile(const std::string& path, DescriptorStatus& status,
                                             bool /*keepAccessTime*/) {
    auto file = Descriptor::OpenRegularFile(path, status);
    if (!file) return file;
    // A file reached through a link is read only where the link stays
    // inside the listed tree.
    DWORD attributes = ::GetFileAttributesW(windows::LongPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return file;
    Error error;
    if (Top(error) != 0) return error;
    auto real = windows::PathOf(file.value());
    if (!real) return real.error();
    if (!Beneath(real.value(), m_realTop)) return windows::ErrorFromCode(ERROR_ACCESS_DENIED);
    return file;
}

Result<Descriptor> WalkBase::OpenFileFolder(const std::string& path) {
    return OpenFolder(path, {});
}

Result<Descriptor> WalkBase::OpenRegularFileIn(const Descriptor& /*folder*/,
                                               std::string_view folderPath, const std::string& name,
                                               DescriptorStatus& status) {
    const std::string path = text::WithFinalSeparator(folderPath);
    return OpenRegularFile(path + name, status);
}

Result<DescriptorStatus> WalkBase::LinkTarget(const Descriptor& /*folder*/,
                                              std::string_view folderPath,
                                              const std::string& name) const {
    const std::string path = text::WithFinalSeparator(folderPath);
    auto target = windows::OpenHandle(path + name, FILE_READ_ATTRIBUTES, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS);
    if (!target) return target.error();
    return target->Status();
}

int WalkBase::OpenLinkTarget(int /*folderFd*/, const char* /*name*/) const { return -1; }

bool WalkBase::Below(std::string_view path, std::string& rel) const {
    const std::string p(path);
    if (!Beneath(p, m_base)) return false;
    std::size_t cut = m_base.size();
    while (cut > 0 && IsSeparator(m_base[cut - 1])) --cut;
    rel = p.size() > cut ? p.substr(cut + 1) : std::string();
    return true;
}

}  // namespace kelvane::os
