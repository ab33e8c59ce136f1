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
    // A scan of a big tree is long: Cancel and an interrupt end it at the
    // next folder (the caller sees the flag).
    if (cancelRequested.load()) return {};
    SubfolderWalk walk(folder, folders);
    // The folders are listed on worker threads, which add their subfolders
    // in level order themselves; each folder is reported here, in order.
    SubfolderLister lister(walk, folders, workers, starter);
    return lister.Run(
        [&](std::size_t count) {
            ui.SetProgressLabel(std::to_string(count) + "個のフォルダを追加");
            ui.ProcessPendingInput();
            return !cancelRequested.load();
        },
        [&] {
            if (cancelRequested.load()) return false;
            ui.WhileWaiting();
            return !cancelRequested.load();
        });
}

}  // namespace kelvane
