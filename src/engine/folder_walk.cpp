#include "engine/folder_walk.h"

#include <cerrno>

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
    if (auto st = os::StatPath(m_folders[0])) m_walked.insert({st->device, st->inode});
}

Result<void> SubfolderWalk::AddSubfolders(std::size_t index) {
    std::vector<os::DirEntry> entries;
    auto found = os::FindSubfolders(m_folders[index], entries);
    if (!found) return found;
    AddListedSubfolders(index, entries);
    return {};
}

void SubfolderWalk::AddListedSubfolders(std::size_t index,
                                        const std::vector<os::DirEntry>& entries) {
    const std::string folder = m_folders[index];
    for (const auto& e : entries) {
        // Links are never among them; a folder met again through a bind mount
        // (or a hard link) was or will be walked where it was first met.
        if (!m_walked.insert({e.device, e.inode}).second) continue;
        m_folders.push_back(folder + e.name + '/');
        ++m_count;
    }
}

bool IsUnreadableFolder(const Error& error) {
    if (error.kind != ErrorKind::System) return false;
    switch (error.number) {
        case EACCES:
        case EPERM:
        case ENOENT:
        case ENOTDIR:
        case ELOOP:
        // Gone meanwhile, as some file systems say it: the folder of a
        // process that has ended in /proc fails with ESRCH or, read, with
        // EINVAL; a folder removed on the server of a network mount, ESTALE.
        case ESRCH:
        case EINVAL:
        case ESTALE:
            return true;
        default:
            return false;
    }
}

Result<void> CollectSubfolders(const std::string& folder, FolderList& folders, UserInterface& ui,
                               const std::atomic<bool>& cancelRequested, unsigned workers,
                               const ThreadStarter& starter) {
    ui.SetProgressLabel("0個のフォルダを追加");
    ui.ProcessPendingInput();
    SubfolderWalk walk(folder, folders);
    // The folders are listed ahead on worker threads; they are taken back,
    // and reported, in level order. Only the folders within its window are
    // handed to the lister, so that it keeps no copy of those further ahead.
    SubfolderLister lister(
        workers, cancelRequested, [&ui] { ui.WhileWaiting(); }, starter);
    std::size_t added = 0;
    std::vector<os::DirEntry> subfolders;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        // A scan of a big tree is long: Cancel and an interrupt end it here.
        if (cancelRequested.load()) return {};
        for (; added < folders.size() && added < i + lister.Window(); ++added)
            lister.Add(folders[added]);
        auto listed = lister.Take(i, subfolders);
        if (!listed && !IsUnreadableFolder(listed.error())) return listed;
        walk.AddListedSubfolders(i, subfolders);
        ui.SetProgressLabel(std::to_string(walk.SubfolderCount()) + "個のフォルダを追加");
        ui.ProcessPendingInput();
    }
    return {};
}

}  // namespace kelvane
