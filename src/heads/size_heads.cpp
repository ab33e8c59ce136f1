#include "heads/size_heads.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <set>
#include <utility>

#include "heads/row_caches.h"
#include "os/folder_scan.h"
#include "os/volume.h"
#include "text/path_syntax.h"

namespace kelvane {

uint64_t GetRealFileSize(uint32_t sizeLow, uint32_t sizeHigh) {
    return (uint64_t(sizeHigh) << 32) | sizeLow;
}

uint32_t GetClusterSize(const std::string& rootPath) {
    auto size = os::ClusterSize(rootPath);
    return size ? size.value() : 0;
}

uint32_t ClusterSizeCache::Get(const std::string& rootPath) {
    if (!m_valid || rootPath != m_rootPath) {
        m_valid = true;
        m_rootPath = rootPath;
        m_clusterSize = GetClusterSize(rootPath);
    }
    return m_clusterSize;
}

std::string GetSizeOnDisk(uint32_t sizeLow, const std::string& rootPath, uint32_t sizeHigh,
                          ClusterSizeCache& clusters) {
    return RoundToClusters(GetRealFileSize(sizeLow, sizeHigh), clusters.Get(rootPath));
}

std::string RoundToClusters(uint64_t size, uint32_t clusterSize) {
    const uint64_t c = clusterSize;
    if (c == 0) return {};  // unknown cluster size: no value rather than a failed run
    // In 128 bits: the rounded size of a file near 2^64 passes 64 bits.
    FolderSize rounded = size;
    if (size % c != 0) rounded += c - size % c;
    return ToDecimal(rounded);
}

// ---- folder totals ----

namespace {
// Folders below this depth of a walk are opened by full path, so that the
// open descriptors of all walking threads stay well within the limit.
constexpr int kKeepOpenDepth = 32;
}  // namespace

class WalkState {
public:
    explicit WalkState(FolderTotalsCache& cache) : cache(cache) {}
    FolderTotalsCache& cache;
    std::vector<std::pair<uint64_t, uint64_t>> ancestors;  // device, inode down to here
    std::set<std::pair<uint64_t, uint64_t>> walked;        // every folder entered so far
    std::vector<os::FolderScan> open;                      // the scans of the folders above
};

struct FolderTotalsCache::Walked {
    FolderTotals totals;
    bool hasDirLink = false;
    int cycleDepth = INT_MAX;  // depth of the shallowest ancestor met again below
    // A folder below that could not be opened for want of descriptors or
    // memory: the totals are short of it.
    std::optional<Error> shortage;
};

FolderTotalsCache::FolderTotalsCache(std::shared_ptr<FolderTree> tree,
                                     const std::atomic<bool>* cancel)
    : m_tree(tree ? std::move(tree) : std::make_shared<FolderTree>()),
      // With the scan's totals at hand, the only folders walked are those
      // above a folder met again, where what one walk met changes what
      // another counts: each such walk shares nothing with the others.
      m_shared(!m_tree->HasScanTotals()),
      m_runCancel(cancel) {
    // The scan's tree gets no folder more: once its index is built, the
    // rows look their folders up in it without the lock.
    if (!m_shared) m_tree->PrepareLookups();
}

FolderTotalsCache::Walked FolderTotalsCache::Walk(WalkState& state, const std::string& path,
                                                  uint32_t self, int depth) {
    Walked out;
    os::FolderScan& scan = state.open.back();
    std::vector<os::ScanEntry> entries;
    scan.ReadAll(entries);  // what was read counts, also when the listing broke off
    if (depth >= kKeepOpenDepth) scan.Close();
    state.ancestors.emplace_back(scan.Device(), scan.Inode());

    for (const auto& e : entries) {
        if (!e.isDirectory) {
            out.totals.size += e.size;
            ++out.totals.files;
            continue;
        }
        ++out.totals.folders;
        // As in the subfolder scan, a link to a folder is an entry of its
        // folder, not a folder to walk into: what it leads to counts where it
        // lies, if at all.
        if (e.isLink || Cancelled()) continue;
        auto ancestor = std::find(state.ancestors.begin(), state.ancestors.end(),
                                  std::make_pair(e.device, e.inode));
        if (ancestor != state.ancestors.end()) {
            out.cycleDepth = std::min(out.cycleDepth, int(ancestor - state.ancestors.begin()));
            continue;
        }
        // Each folder once (a bind mount may show one twice): the totals of a
        // folder that holds one met again depend on the walk, and are not kept.
        if (!state.walked.insert({e.device, e.inode}).second) {
            out.hasDirLink = true;
            continue;
        }
        Walked child;
        bool known = false;
        uint32_t node = FolderTree::kNone;
        if (m_shared) {
            std::lock_guard lock(m_mutex);
            node = m_tree->FindOrAddChild(self, e.name);
            // Totals kept from a walk started elsewhere hold here only when no
            // link inside could lead back above this folder.
            const uint8_t kept = m_tree->KnownOf(node);
            if ((kept & FolderTree::kWhole) && !(kept & FolderTree::kDirLink)) {
                child.totals = m_tree->Totals(node);
                known = true;
            }
        }
        if (!known) {
            const std::string childPath = path + text::PathSeparator() + e.name;
            auto childScan = state.open.back().OpenChild(e.name, childPath);
            if (!childScan && childScan.error().Is(SystemCause::Resource)) {
                // Out of descriptors: the folders above, read already, give
                // theirs back, and this walk goes on by full paths.
                for (os::FolderScan& above : state.open) above.Close();
                childScan = state.open.back().OpenChild(e.name, childPath);
            }
            if (!childScan) {
                if (childScan.error().Is(SystemCause::Resource) && !out.shortage)
                    out.shortage = childScan.error();
                continue;  // unreadable: adds nothing
            }
            state.open.push_back(std::move(childScan.value()));
            child = Walk(state, childPath, node, depth + 1);
            state.open.pop_back();
            // A folder whose walk never met a folder above it has the same
            // totals whichever walk reached it: keep them.
            if (m_shared && child.cycleDepth >= depth + 1 && !Cancelled() && !child.shortage) {
                std::lock_guard lock(m_mutex);
                if (!(m_tree->KnownOf(node) & FolderTree::kWhole))
                    m_tree->KeepTotals(node, child.totals, false, child.hasDirLink);
            }
        }
        out.totals.totalSize += child.totals.totalSize;
        out.totals.totalFiles += child.totals.totalFiles;
        out.totals.totalFolders += child.totals.totalFolders;
        out.hasDirLink |= child.hasDirLink;
        out.cycleDepth = std::min(out.cycleDepth, child.cycleDepth);
        if (child.shortage && !out.shortage) out.shortage = std::move(child.shortage);
    }
    state.ancestors.pop_back();
    out.totals.totalSize += out.totals.size;
    out.totals.totalFiles += out.totals.files;
    out.totals.totalFolders += out.totals.folders;
    return out;
}

uint32_t FolderTotalsCache::Find(std::string_view folder) {
    // The rows of one folder ask for its subfolders one after the other:
    // the folder's node is remembered, and each row costs one probe.
    const std::size_t cut = text::LastPathSeparator(folder);
    if (cut == std::string_view::npos || cut == 0) return m_tree->Find(folder);
    const std::string_view parent = folder.substr(0, cut);
    Parent& memo = m_parents[std::hash<std::string_view>{}(parent) % m_parents.size()];
    if (memo.node == FolderTree::kNone || memo.path != parent) {
        const uint32_t found = m_tree->Find(parent);
        if (found == FolderTree::kNone) return FolderTree::kNone;
        memo.path = parent;
        memo.node = found;
    }
    return m_tree->FindChild(memo.node, folder.substr(cut + 1));
}

bool FolderTotalsCache::UnderWalk(const std::string& folder) const {
    return std::any_of(m_walking.begin(), m_walking.end(), [&](const std::string& w) {
        return folder == w || (folder.size() > w.size() && folder.compare(0, w.size(), w) == 0 &&
                               text::IsPathSeparator(folder[w.size()]));
    });
}

bool FolderTotalsCache::FromTree(uint32_t node, bool recursive, FolderTotals& out) const {
    if (node == FolderTree::kNone) return false;
    const uint8_t known = m_tree->KnownOf(node);
    // What a walk kept of a scanned folder is read with the lock held.
    if (!m_shared && (known & FolderTree::kKeptBit)) return false;
    // Own counts alone answer a request for them.
    if (!(known & FolderTree::kWhole) && (recursive || !(known & FolderTree::kOwn))) return false;
    out = m_tree->Totals(node, known);
    return true;
}

bool FolderTotalsCache::FromWalks(const std::string& folder, bool recursive, FolderTotals& out) {
    if (m_shared) return FromTree(Find(folder), recursive, out);
    if (const uint32_t node = m_tree->Find(folder); node != FolderTree::kNone) {
        if (!(m_tree->KnownOf(node) & FolderTree::kKeptBit)) return false;
        out = m_tree->Totals(node);
        return true;
    }
    const auto it = m_outside.find(folder);
    if (it == m_outside.end() || (recursive && !it->second.whole)) return false;
    out = it->second.totals;
    return true;
}

void FolderTotalsCache::Keep(const std::string& folder, const FolderTotals& totals, bool own,
                             bool hasDirLink) {
    const uint8_t enough = own ? FolderTree::kOwn : FolderTree::kWhole;
    if (m_shared) {
        const uint32_t node = m_tree->FindOrAdd(folder);
        if (!(m_tree->KnownOf(node) & enough)) m_tree->KeepTotals(node, totals, own, hasDirLink);
        return;
    }
    // The scan's tree stays as it is, so that the rows read it without the
    // lock: a folder met again, which is none of its folders, is kept beside.
    if (const uint32_t node = m_tree->Find(folder); node != FolderTree::kNone) {
        if (!(m_tree->KnownOf(node) & enough)) m_tree->KeepTotals(node, totals, own, hasDirLink);
        return;
    }
    Outside& kept = m_outside[folder];
    if (!kept.whole) kept = {totals, !own};
}

FolderTotals FolderTotalsCache::Direct(const std::string& folder, os::WalkBase* tree,
                                       ReadShortage* shortage) {
    FolderTotals direct;
    std::vector<os::ScanEntry> entries;
    if (auto scan = os::FolderScan::Open(folder, tree)) {
        scan->ReadAll(entries);
    } else if (scan.error().Is(SystemCause::Resource)) {
        if (shortage) shortage->Note(scan.error());
        return direct;
    }
    for (const auto& e : entries) {
        if (e.isDirectory) {
            ++direct.folders;
        } else {
            direct.size += e.size;
            ++direct.files;
        }
    }
    std::lock_guard lock(m_mutex);
    Keep(folder, direct, true, false);
    return direct;
}

FolderTotals FolderTotalsCache::Get(const std::string& folder, bool recursive, os::WalkBase* tree,
                                    ReadShortage* shortage) {
    FolderTotals known;
    if (!m_shared && FromTree(m_tree->Find(folder), recursive, known)) return known;
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (FromWalks(folder, recursive, known)) return known;
            if (!recursive) break;
            // A walk of this folder or of one above it is under way on
            // another thread: its result will very likely hold this one.
            if (!UnderWalk(folder)) break;
            m_walkEnded.wait(lock);
        }
        if (recursive) m_walking.push_back(folder);
    }
    if (!recursive) return Direct(folder, tree, shortage);

    Walked walked;
    auto scan = os::FolderScan::Open(folder, tree);
    if (!scan && scan.error().Is(SystemCause::Resource)) walked.shortage = scan.error();
    if (scan) {
        uint32_t self = FolderTree::kNone;
        if (m_shared) {
            std::lock_guard lock(m_mutex);
            self = m_tree->FindOrAdd(folder);
        }
        WalkState state(*this);
        state.walked.insert({scan->Device(), scan->Inode()});
        state.open.push_back(std::move(scan.value()));
        walked = Walk(state, folder, self, 0);
    }
    std::lock_guard lock(m_mutex);
    // An unreadable folder has totals of 0, kept as well; totals short of a
    // folder the machine could not open are not.
    if (!Cancelled() && !walked.shortage) Keep(folder, walked.totals, false, walked.hasDirLink);
    m_walking.erase(std::find(m_walking.begin(), m_walking.end(), folder));
    m_walkEnded.notify_all();
    if (walked.shortage && shortage) shortage->Note(*walked.shortage);
    return walked.totals;
}

std::shared_ptr<FolderTotalsCache> MakeFolderTotalsCache(std::shared_ptr<FolderTree> tree,
                                                         const std::atomic<bool>* cancel) {
    return std::make_shared<FolderTotalsCache>(std::move(tree), cancel);
}

FolderSize GetFolderSize(const std::string& folder, bool includeSubfolders) {
    FolderTotals t = FolderTotalsCache().Get(folder, includeSubfolders);
    return includeSubfolders ? t.totalSize : t.size;
}

uint64_t GetFolderFilesCount(const std::string& folder, bool includeSubfolders) {
    FolderTotals t = FolderTotalsCache().Get(folder, includeSubfolders);
    return includeSubfolders ? t.totalFiles : t.files;
}

uint64_t GetFolderFoldersCount(const std::string& folder, bool includeSubfolders) {
    FolderTotals t = FolderTotalsCache().Get(folder, includeSubfolders);
    return includeSubfolders ? t.totalFolders : t.folders;
}

// ---- head rules ----

namespace {

// A link's row has none, as a file's: what it leads to is no folder of the
// list (it may lie outside the tree, or be a folder listed elsewhere).
std::string DirectoryHead(SizeHead head, const EntryContext& ctx) {
    if (!ctx.entry.IsDirectory() || ctx.entry.isSymlink) return {};
    const bool recursive = head == SizeHead::DirTotalSize || head == SizeHead::DirTotalFiles ||
                           head == SizeHead::DirTotalDirs;
    std::string folder(ctx.fullPath);
    while (folder.size() > std::max<std::size_t>(1, text::PathRootLength(folder)) &&
           text::EndsWithPathSeparator(folder))
        folder.pop_back();
    FolderTotals t =
        ctx.run.folderTotals
            ? ctx.run.folderTotals->Get(folder, recursive, ctx.caches.tree, &ctx.caches.shortage)
            : FolderTotalsCache().Get(folder, recursive, ctx.caches.tree, &ctx.caches.shortage);
    switch (head) {
        case SizeHead::DirSize:
            return ToDecimal(t.size);
        case SizeHead::DirTotalSize:
            return ToDecimal(t.totalSize);
        case SizeHead::DirFiles:
            return std::to_string(t.files);
        case SizeHead::DirTotalFiles:
            return std::to_string(t.totalFiles);
        case SizeHead::DirDirs:
            return std::to_string(t.folders);
        default:
            return std::to_string(t.totalFolders);
    }
}

// What the volume stores: the allocated bytes where they are fewer than the
// size (a sparse or compressed file), else the size. Unknown (no metadata of
// the entry) gives an empty field.
std::string CompressedSize(const os::DirEntry& entry) {
    if (entry.mode == 0) return {};
    return std::to_string(std::min(entry.allocatedBytes, entry.Size()));
}

}  // namespace

std::string SizeHeadValue(SizeHead head, const EntryContext& ctx) {
    const auto& e = ctx.entry;
    switch (head) {
        case SizeHead::Size:
            return e.IsDirectory() ? std::string("0")
                                   : std::to_string(GetRealFileSize(e.sizeLow, e.sizeHigh));
        case SizeHead::SizeOnDisk:
            return GetSizeOnDisk(e.IsDirectory() ? 0 : e.sizeLow, ctx.run.rootPath,
                                 e.IsDirectory() ? 0 : e.sizeHigh, ctx.caches.clusters);
        case SizeHead::CompressedSize:
            return CompressedSize(e);
        default:
            return DirectoryHead(head, ctx);
    }
}

}  // namespace kelvane
