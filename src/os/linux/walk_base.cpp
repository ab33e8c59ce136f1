#include "os/walk_base.h"

#include <cerrno>

namespace kelvane::os {

WalkBase::WalkBase(std::string base) : m_base(std::move(base)) {
    if (m_base.empty() || m_base.back() != '/') m_base += '/';
}

Result<Descriptor> WalkBase::OpenFolder(const std::string& path) {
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
