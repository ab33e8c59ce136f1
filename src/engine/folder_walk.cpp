#include "engine/folder_walk.h"

#include "engine/subfolder_lister.h"
#include "os/directory_search.h"

namespace kelvane {

std::string WithTrailingSlash(const std::string& text) {
    if (!text.empty() && text.back() == '/') return text;
    return text + '/';
}

SubfolderWalk::SubfolderWalk(const std::string& baseFolder, FolderList& folders)
    : m_folders(folders) {
    m_folders.assign(1, WithTrailingSlash(baseFolder));
    Identity base;
    if (auto st = os::StatPath(m_folders[0])) {
        base.device = st->device;
        base.inode = st->inode;
        base.known = true;
    }
    m_ids.assign(1, base);
}

bool SubfolderWalk::IsAncestor(std::size_t index, uint64_t device, uint64_t inode) const {
    while (true) {
        const Identity& id = m_ids[index];
        if (id.known && id.device == device && id.inode == inode) return true;
        if (index == 0) return false;
        index = id.parent;
    }
}

void SubfolderWalk::AddSubfolders(std::size_t index) {
    std::vector<os::DirEntry> entries;
    if (os::FindSubfolders(m_folders[index], entries)) AddListedSubfolders(index, entries);
}

void SubfolderWalk::AddListedSubfolders(std::size_t index,
                                        const std::vector<os::DirEntry>& entries) {
    const std::string folder = m_folders[index];
    for (const auto& e : entries) {
        // A link (or bind mount) back to a folder on the way down would be walked
        // forever.
        if (IsAncestor(index, e.device, e.inode)) continue;
        m_folders.push_back(folder + e.name + '/');
        m_ids.push_back(Identity{e.device, e.inode, true, index});
        ++m_count;
    }
}

void CollectSubfolders(const std::string& folder, FolderList& folders, UserInterface& ui,
                       unsigned workers) {
    ui.SetProgressLabel("0個のフォルダを追加");
    ui.ProcessPendingInput();
    SubfolderWalk walk(folder, folders);
    // The folders are listed ahead on worker threads; they are taken back,
    // and reported, in level order.
    SubfolderLister lister(workers);
    lister.Add(folders[0]);
    std::vector<os::DirEntry> subfolders;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const std::size_t before = folders.size();
        if (lister.Take(i, subfolders)) walk.AddListedSubfolders(i, subfolders);
        for (std::size_t j = before; j < folders.size(); ++j) lister.Add(folders[j]);
        ui.SetProgressLabel(std::to_string(walk.SubfolderCount()) + "個のフォルダを追加");
        ui.ProcessPendingInput();
    }
}

}  // namespace kelvane
