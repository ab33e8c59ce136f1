#include "os/walk_base.h"

#include <cerrno>

#include "os/linux/link_target.h"

namespace kelvane::os {

WalkBase::WalkBase(std::string base) : m_base(std::move(base)) {
    if (m_base.empty() || m_base.back() != '/') m_base += '/';
}

Result<Descriptor> WalkBase::OpenFolder(const std::string& path, FolderIdentity expected) {
    (void)expected;  // FIXME: check it
    if (!path.starts_with(m_base) && path + '/' != m_base) return Descriptor::OpenFolder(path);
    if (!m_tried) {
        m_tried = true;
        if (auto top = Descriptor::OpenFolder(m_base)) m_top = std::move(top.value());
    }
    if (!m_top.IsOpen()) return Descriptor::OpenFolder(path);
    auto folder = m_top.OpenSubfolder(path.size() > m_base.size() ? path.substr(m_base.size())
                                                                  : std::string("."));
    // A path the kernel cannot take in one call is opened a piece at a time.
    if (!folder && folder.error().number == ENAMETOOLONG) return Descriptor::OpenFolder(path);
    return folder;
}

}  // namespace kelvane::os

namespace kelvane::os {

bool StatLinkTarget(WalkBase* base, int folderFd, const char* name, struct statx& out) {
    (void)base;  // FIXME: only a target inside the walk's tree
    return statx(folderFd, name, AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &out) == 0;
}

}  // namespace kelvane::os
