#include "engine/folder_walk.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "engine/scan_totals.h"
#include "engine/subfolder_lister.h"
#include "os/directory_search.h"

namespace kelvane {

std::string WithTrailingSlash(const std::string& text) {
    if (!text.empty() && text.back() == '/') return text;
    return text + '/';
}

FolderList::Folder::Folder(uint32_t parentIndex, std::size_t at, std::size_t size)
    : parent(parentIndex) {
    static_assert(sizeof(Folder) == 12);
    // 40 bits of place (1 TiB of names) and 24 of size: more is no tree.
    if (size >> kSizeBits || uint64_t(at) >> (64 - kSizeBits))
        throw std::length_error("folder name too long");
    const uint64_t place = uint64_t(at) << kSizeBits | size;
    placeLow = uint32_t(place);
    placeHigh = uint32_t(place >> 32);
}

FolderList::FolderList(std::initializer_list<std::string> paths) {
    for (const auto& p : paths) push_back(p);
}

std::string FolderList::operator[](std::size_t k) const {
    // The names from this folder up to the one that holds a full path.
    std::size_t length = 0;
    uint32_t at = uint32_t(k);
    for (;;) {
        const Folder& f = m_folders[at];
        length += f.NameSize() + (f.parent == kNoParent ? 0 : 1);
        if (f.parent == kNoParent) break;
        at = f.parent;
    }
    std::string path(length, '\0');
    std::size_t end = length;
    at = uint32_t(k);
    for (;;) {
        const Folder& f = m_folders[at];
        if (f.parent != kNoParent) path[--end] = '/';
        end -= f.NameSize();
        path.replace(end, f.NameSize(), m_names, f.NameAt(), f.NameSize());
        if (f.parent == kNoParent) break;
        at = f.parent;
    }
    return path;
}

bool FolderList::PathIs(std::size_t k, std::string_view path) const {
    uint32_t at = uint32_t(k);
    for (;;) {
        const Folder& f = m_folders[at];
        const std::string_view name = std::string_view(m_names).substr(f.NameAt(), f.NameSize());
        if (f.parent == kNoParent) return path == name;
        // name + "/" ends the path.
        if (path.size() <= name.size() + 1 || path.back() != '/') return false;
        path.remove_suffix(1);
        if (!path.ends_with(name)) return false;
        path.remove_suffix(name.size());
        at = f.parent;
    }
}

void FolderList::push_back(std::string_view path) {
    m_totals.reset();
    m_folders.emplace_back(kNoParent, m_names.size(), path.size());
    m_names.append(path);
}

void FolderList::AddChild(std::size_t parent, std::string_view name) {
    if (m_totals) m_totals.reset();
    m_folders.emplace_back(uint32_t(parent), m_names.size(), name.size());
    m_names.append(name);
}

void FolderList::assign(std::size_t count, std::string_view path) {
    clear();
    for (std::size_t k = 0; k < count; ++k) push_back(path);
}

void FolderList::resize(std::size_t count) {
    m_totals.reset();
    if (count >= m_folders.size()) return;
    m_folders.resize(count);
    m_names.resize(count == 0 ? 0 : m_folders.back().NameAt() + m_folders.back().NameSize());
}

void FolderList::clear() {
    m_totals.reset();
    m_folders.clear();
    m_names.clear();
}

bool operator==(const FolderList& a, const FolderList& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (a[k] != b[k]) return false;
    return true;
}

SubfolderWalk::SubfolderWalk(const std::string& baseFolder, FolderList& folders, ScanTotals* totals)
    : m_folders(folders), m_totals(totals) {
    m_folders.assign(1, WithTrailingSlash(baseFolder));
    if (auto st = os::StatPath(m_folders[0])) Walked(st->device, st->inode);
}

bool SubfolderWalk::InodeSet::Insert(uint64_t inode) {
    if (inode == 0) return !std::exchange(m_hasZero, true);
    // At most three quarters full, so that probes stay short.
    if (4 * (m_count + 1) > 3 * m_slots.size()) {
        std::vector<uint64_t> old = std::move(m_slots);
        m_slots.assign(std::max<std::size_t>(64, 2 * old.size()), 0);
        m_count = 0;
        for (const uint64_t kept : old)
            if (kept) Insert(kept);
    }
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = std::size_t((inode * 0x9E3779B97F4A7C15ULL) >> 20) & mask;;
         i = (i + 1) & mask) {
        if (m_slots[i] == inode) return false;
        if (m_slots[i] == 0) {
            m_slots[i] = inode;
            ++m_count;
            return true;
        }
    }
}

bool SubfolderWalk::Walked(uint64_t device, uint64_t inode) {
    for (auto& [d, inodes] : m_walked)
        if (d == device) return !inodes.Insert(inode);
    m_walked.emplace_back(device, InodeSet());
    return !m_walked.back().second.Insert(inode);
}

Result<void> SubfolderWalk::List(const std::string& path, std::vector<os::DirEntry>& subfolders,
                                 os::FolderCounts& counts, os::WalkBase& base) const {
    const os::FolderPlace place{&base};
    if (!m_totals) return os::FindSubfolders(path, subfolders, place);
    return os::FindSubfolders(path, subfolders, counts, place);
}

Result<void> SubfolderWalk::AddSubfolders(std::size_t index) {
    std::vector<os::DirEntry> entries;
    os::FolderCounts counts;
    if (HoldsNoFolders(index)) return {};
    os::WalkBase base(m_folders[0]);
    auto found = List(m_folders[index], entries, counts, base);
    if (!found) return found;
    AddListedSubfolders(index, entries, counts);
    return {};
}

void SubfolderWalk::AddListedSubfolders(std::size_t index, const std::vector<os::DirEntry>& entries,
                                        const os::FolderCounts& counts) {
    if (m_totals) m_totals->AddFolder(counts);
    for (const auto& e : entries) {
        // Links are never among them; a folder met again through a bind mount
        // (or a hard link) was or will be walked where it was first met.
        if (Walked(e.device, e.inode)) {
            if (m_totals) m_totals->MarkMetAgain(index);
            continue;
        }
        if (e.holdsNoFolders && !m_totals) {
            m_holdsNoFolders.resize(m_folders.size());
            m_holdsNoFolders.push_back(true);
        }
        m_folders.AddChild(index, e.name);
        ++m_count;
    }
}

bool IsUnreadableFolder(const Error& error) {
    return error.Is(SystemCause::NotFound) || error.Is(SystemCause::Denied) ||
           error.Is(SystemCause::Gone);
}

Result<void> CollectSubfolders(const std::string& folder, FolderList& folders, UserInterface& ui,
                               const std::atomic<bool>& cancelRequested, unsigned workers,
                               const ThreadStarter& starter, bool withTotals) {
    os::Executor executor(os::WorkerThreadsFor(workers), starter);
    return CollectSubfolders(folder, folders, ui, cancelRequested, executor, withTotals);
}

Result<void> CollectSubfolders(const std::string& folder, FolderList& folders, UserInterface& ui,
                               const std::atomic<bool>& cancelRequested, os::Executor& executor,
                               bool withTotals) {
    ui.SetProgressLabel("0個のフォルダを追加");
    ui.ProcessPendingInput();
    // A scan of a big tree is long: Cancel and an interrupt end it at the
    // next folder (the caller sees the flag).
    if (cancelRequested.load()) return {};
    auto totals = withTotals ? std::make_shared<ScanTotals>() : nullptr;
    Result<void> scanned;
    {
        SubfolderWalk walk(folder, folders, totals.get());
        // The folders are listed on the executor's threads, which add their
        // subfolders in level order themselves; each folder is reported
        // here, in order.
        SubfolderLister lister(walk, folders, executor);
        scanned = lister.Run(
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
    // Only a whole scan knows the totals (a stopped one has no run).
    if (totals && scanned && !cancelRequested.load() && totals->Count() == folders.size()) {
        totals->Finish(folders);
        folders.SetTotals(std::move(totals));
    }
    return scanned;
}

}  // namespace kelvane
