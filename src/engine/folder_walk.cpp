#include "engine/folder_walk.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "engine/folder_listing.h"
#include "engine/subfolder_lister.h"
#include "os/directory_search.h"
#include "text/path_syntax.h"

namespace kelvane {

std::string WithTrailingSlash(const std::string& text) {
    if (text::EndsWithPathSeparator(text)) return text;
    return text + text::PathSeparator();
}

FolderList::FolderList() : m_tree(std::make_shared<FolderTree>()) {}

FolderList::FolderList(std::initializer_list<std::string> paths) : FolderList() {
    for (const auto& p : paths) push_back(p);
}

FolderList::FolderList(const FolderList& other)
    : m_tree(other.m_tree->Copy(other.m_count)), m_reads(other.m_reads), m_count(other.m_count) {}

FolderList& FolderList::operator=(const FolderList& other) {
    if (this != &other) {
        m_tree = other.m_tree->Copy(other.m_count);
        m_reads = other.m_reads;
        m_count = other.m_count;
    }
    return *this;
}

FolderList::FolderList(FolderList&& other) noexcept
    : m_tree(std::exchange(other.m_tree, std::make_shared<FolderTree>())),
      m_reads(std::move(other.m_reads)),
      m_count(std::exchange(other.m_count, 0)) {}

FolderList& FolderList::operator=(FolderList&& other) noexcept {
    std::swap(m_tree, other.m_tree);
    std::swap(m_reads, other.m_reads);
    std::swap(m_count, other.m_count);
    return *this;
}

FolderTree& FolderList::Own() {
    // A run's totals may still hold the tree, with folders of their own in it.
    if (m_tree.use_count() > 1)
        m_tree = m_tree->Copy(m_count);
    else if (m_tree->Size() > m_count)
        m_tree->Truncate(m_count);
    return *m_tree;
}

std::string FolderList::operator[](std::size_t k) const {
    const FolderTree& tree = *m_tree;
    // The path a thread made last: the next one asked is mostly a folder
    // below it (a chain thousands of folders deep would otherwise cost its
    // depth in steps for every folder).
    thread_local struct {
        uint64_t epoch = 0;
        uint32_t k = FolderTree::kNone;
        std::string path;
    } last;
    const bool cached = last.epoch == tree.Epoch();
    // The names from this folder up to the one that holds a full path, or
    // to the one made last.
    std::size_t length = 0;
    uint32_t from = FolderTree::kNone;  // the folder made last, when it is above k
    for (uint32_t at = uint32_t(k);; at = tree.ParentOf(at)) {
        if (cached && at == last.k) {
            from = at;
            length += last.path.size();
            break;
        }
        const bool root = tree.ParentOf(at) == FolderTree::kNone;
        length += tree.NameOf(at).size() + (root ? 0 : 1);
        if (root) break;
    }
    std::string path(length, '\0');
    std::size_t end = length;
    for (uint32_t at = uint32_t(k);; at = tree.ParentOf(at)) {
        if (at == from) {
            path.replace(0, last.path.size(), last.path);
            break;
        }
        const bool root = tree.ParentOf(at) == FolderTree::kNone;
        if (!root) path[--end] = text::PathSeparator();
        const std::string_view name = tree.NameOf(at);
        end -= name.size();
        path.replace(end, name.size(), name);
        if (root) break;
    }
    last.epoch = tree.Epoch();
    last.k = uint32_t(k);
    last.path = path;
    return path;
}

bool FolderList::PathIs(std::size_t k, std::string_view path) const {
    const FolderTree& tree = *m_tree;
    for (uint32_t at = uint32_t(k);; at = tree.ParentOf(at)) {
        const std::string_view name = tree.NameOf(at);
        if (tree.ParentOf(at) == FolderTree::kNone) return path == name;
        // name + "/" ends the path.
        if (path.size() <= name.size() + 1 || !text::EndsWithPathSeparator(path)) return false;
        path.remove_suffix(1);
        if (!path.ends_with(name)) return false;
        path.remove_suffix(name.size());
    }
}

void FolderList::push_back(std::string_view path) {
    FolderTree& tree = Own();
    if (tree.HasScanTotals()) tree.ForgetTotals();
    tree.AddRoot(path);
    ++m_count;
}

void FolderList::AddChild(std::size_t parent, std::string_view name) {
    // The scan's counts of each folder go into the tree as it adds; the
    // totals summed from them hold for the list as it was.
    FolderTree& tree = Own();
    if (tree.HasScanTotals()) tree.ForgetTotals();
    tree.AddChild(uint32_t(parent), name);
    ++m_count;
}

void FolderList::assign(std::size_t count, std::string_view path) {
    clear();
    for (std::size_t k = 0; k < count; ++k) push_back(path);
}

void FolderList::resize(std::size_t count) {
    if (count > m_count) count = m_count;
    m_count = count;
    m_reads.reset();
    Own().Truncate(count);
}

void FolderList::clear() {
    m_reads.reset();
    if (m_tree.use_count() > 1)
        m_tree = std::make_shared<FolderTree>();
    else
        m_tree->Clear();
    m_count = 0;
}

bool operator==(const FolderList& a, const FolderList& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (a[k] != b[k]) return false;
    return true;
}

SubfolderWalk::SubfolderWalk(const std::string& baseFolder, FolderList& folders, bool counts)
    : m_folders(folders), m_counts(counts) {
    m_folders.assign(1, WithTrailingSlash(baseFolder));
    if (auto st = os::StatPath(m_folders[0])) {
        m_folders.TreeToFill().SetIdentity(0, {st->device, st->inode});
        Take({st->device, st->inode}, 0);
    }
}

namespace {
// By the inode's low half, which each slot holds: growing asks the tree nothing.
std::size_t WalkedSlot(uint32_t inodeLow, std::size_t mask) {
    return std::size_t((inodeLow * 0x9E3779B97F4A7C15ULL) >> 20) & mask;
}
}  // namespace

bool SubfolderWalk::Take(os::FolderIdentity identity, std::size_t k) {
    // At most three quarters full, so that probes stay short.
    if (4 * (m_walkedCount + 1) > 3 * m_walked.size()) {
        std::vector<Slot> old = std::move(m_walked);
        m_walked.assign(std::max<std::size_t>(64, 2 * old.size()), Slot{});
        const std::size_t mask = m_walked.size() - 1;
        for (const Slot kept : old) {
            if (kept.folder == FolderTree::kNone) continue;
            std::size_t i = WalkedSlot(kept.inodeLow, mask);
            while (m_walked[i].folder != FolderTree::kNone) i = (i + 1) & mask;
            m_walked[i] = kept;
        }
    }
    const uint32_t low = uint32_t(identity.inode);
    const std::size_t mask = m_walked.size() - 1;
    std::size_t i = WalkedSlot(low, mask);
    for (; m_walked[i].folder != FolderTree::kNone; i = (i + 1) & mask) {
        // The inode's low half at hand: the tree is asked only when it matches.
        if (m_walked[i].inodeLow != low) continue;
        const os::FolderIdentity seen = m_folders.IdentityOf(m_walked[i].folder);
        if (seen.inode == identity.inode && seen.device == identity.device) return false;
    }
    m_walked[i] = {uint32_t(k), low};
    ++m_walkedCount;
    return true;
}

Result<void> SubfolderWalk::List(const std::string& path, std::vector<os::DirEntry>& subfolders,
                                 os::FolderCounts& counts, os::WalkBase& base,
                                 std::size_t index) const {
    const os::FolderPlace place{&base};
    if (!m_counts) return FindSubfolders(path, subfolders, place);
    ScanReads* reads = m_folders.Reads();
    if (!reads || index == 0 || index == SIZE_MAX)
        return FindSubfolders(path, subfolders, counts, place);
    return FindSubfolders(path, subfolders, counts, place,
                          [&](KeptRead& read) { reads->Keep(index, read); });
}

Result<void> SubfolderWalk::AddSubfolders(std::size_t index) {
    std::vector<os::DirEntry> entries;
    os::FolderCounts counts;
    if (HoldsNoFolders(index)) return {};
    os::WalkBase base(m_folders[0]);
    auto found = List(m_folders[index], entries, counts, base, index);
    if (!found) return found;
    AddListedSubfolders(index, entries, counts);
    return {};
}

void SubfolderWalk::AddListedSubfolders(std::size_t index, const std::vector<os::DirEntry>& entries,
                                        const os::FolderCounts& counts) {
    FolderTree& tree = m_folders.TreeToFill();
    if (m_counts) tree.AddScanCounts(counts);
    for (const auto& e : entries) {
        // Links are never among them; a folder met again through a bind mount
        // (or a hard link) was or will be walked where it was first met.
        const os::FolderIdentity identity{e.device, e.inode};
        if (!Take(identity, m_folders.size())) {
            if (m_counts) tree.MarkMetAgain(index);
            continue;
        }
        if (e.holdsNoFolders && !m_counts) {
            m_holdsNoFolders.resize(m_folders.size());
            m_holdsNoFolders.push_back(true);
        }
        m_folders.AddChild(index, e.name);
        tree.SetIdentity(m_folders.size() - 1, identity);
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
    Result<void> scanned;
    {
        SubfolderWalk walk(folder, folders, withTotals);
        // Every entry is read for the totals: the reads that fit the budget
        // serve the listing too.
        folders.KeepReads(withTotals ? std::make_shared<ScanReads>(kScanReadsBudget) : nullptr);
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
    FolderTree& tree = folders.TreeToFill();
    if (withTotals && scanned && !cancelRequested.load() &&
        tree.ScanCountsAdded() == folders.size())
        tree.SumScanTotals();
    else
        tree.ForgetTotals(), folders.KeepReads(nullptr);
    return scanned;
}

}  // namespace kelvane
