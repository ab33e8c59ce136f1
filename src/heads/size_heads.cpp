#include "heads/size_heads.h"

#include <algorithm>
#include <climits>
#include <set>
#include <utility>

#include "heads/row_caches.h"
#include "os/folder_scan.h"
#include "os/volume.h"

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
};

uint32_t FolderTotalsCache::AddFolder(uint32_t parent, std::string_view name,
                                      const std::string& path) {
    Folder folder;
    folder.hash = uint32_t(std::hash<std::string_view>{}(path));
    folder.parent = parent;
    constexpr std::size_t kBlock = std::size_t(1) << 16;
    if (m_names.empty() || m_names.back().size() + name.size() >= kBlock) {
        m_names.emplace_back();
        m_names.back().reserve(std::max(kBlock, name.size()));
    }
    folder.nameAt = (uint64_t(m_names.size() - 1) << 16) | m_names.back().size();
    folder.nameSize = name.size();
    m_names.back().append(name);
    m_folders.push_back(folder);
    return uint32_t(m_folders.size() - 1);
}

bool FolderTotalsCache::PathIs(const Folder& folder, std::string_view path) const {
    const Folder* f = &folder;
    for (;;) {
        const std::string_view name(m_names[f->nameAt >> 16].data() + (f->nameAt & 0xFFFF),
                                    f->nameSize);
        if (f->parent == kNoFolder) return path == name;
        if (path.size() <= name.size() || !path.ends_with(name) ||
            path[path.size() - name.size() - 1] != '/')
            return false;
        path.remove_suffix(name.size() + 1);
        f = &m_folders[f->parent];
    }
}

uint32_t FolderTotalsCache::FindComplete(std::string_view path) const {
    if (m_complete.empty()) return kNoFolder;
    const uint32_t hash = uint32_t(std::hash<std::string_view>{}(path));
    const std::size_t mask = m_complete.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const uint32_t k = m_complete[i];
        if (k == kNoFolder) return kNoFolder;
        const Folder& f = m_folders[k];
        if (f.hash == hash && PathIs(f, path)) return k;
    }
}

bool CompactTotals::Fits(const FolderTotals& t) {
    const auto fits = [](uint64_t count) { return count < UINT32_MAX; };
    return t.size.High() == 0 && t.totalSize.High() == 0 && fits(t.files) && fits(t.folders) &&
           fits(t.totalFiles) && fits(t.totalFolders);
}

CompactTotals CompactTotals::Of(const FolderTotals& t) {
    return {t.size.Low(),        t.totalSize.Low(),      uint32_t(t.files),
            uint32_t(t.folders), uint32_t(t.totalFiles), uint32_t(t.totalFolders)};
}

FolderTotals CompactTotals::Totals() const {
    FolderTotals t;
    t.size = size;
    t.totalSize = totalSize;
    t.files = files;
    t.folders = folders;
    t.totalFiles = totalFiles;
    t.totalFolders = totalFolders;
    return t;
}

FolderTotals FolderTotalsCache::TotalsOf(uint32_t folder) const {
    const Folder& f = m_folders[folder];
    return f.wide ? m_wide.at(folder) : f.totals.Totals();
}

void FolderTotalsCache::Keep(uint32_t folder, const FolderTotals& totals, bool hasDirLink) {
    Folder& f = m_folders[folder];
    f.hasDirLink = hasDirLink;
    if (CompactTotals::Fits(totals)) {
        f.totals = CompactTotals::Of(totals);
    } else {
        f.wide = true;
        m_wide.emplace(folder, totals);
    }
    // At most half full, so that probes stay short.
    if ((m_completeCount + 1) * 2 > m_complete.size()) {
        std::vector<uint32_t> grown(std::max<std::size_t>(64, m_complete.size() * 2), kNoFolder);
        const std::size_t mask = grown.size() - 1;
        for (uint32_t k : m_complete) {
            if (k == kNoFolder) continue;
            std::size_t i = m_folders[k].hash & mask;
            while (grown[i] != kNoFolder) i = (i + 1) & mask;
            grown[i] = k;
        }
        m_complete = std::move(grown);
    }
    const std::size_t mask = m_complete.size() - 1;
    std::size_t i = f.hash & mask;
    while (m_complete[i] != kNoFolder) i = (i + 1) & mask;
    m_complete[i] = folder;
    ++m_completeCount;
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
        std::string childPath = path + "/" + e.name;
        Walked child;
        bool known = false;
        // With the scan's totals at hand, the only folders walked are those
        // above a folder met again, where what one walk met changes what
        // another counts: each such walk shares nothing with the others.
        const bool shared = !m_known;
        if (shared) {
            std::lock_guard lock(m_mutex);
            const uint32_t kept = FindComplete(childPath);
            // Totals kept from a walk started elsewhere hold here only when no
            // link inside could lead back above this folder.
            if (kept != kNoFolder && !m_folders[kept].hasDirLink) {
                child.totals = TotalsOf(kept);
                known = true;
            }
        }
        if (!known) {
            auto childScan = state.open.back().OpenChild(e.name, childPath);
            if (!childScan) continue;  // unreadable: adds nothing
            uint32_t childIndex;
            {
                std::lock_guard lock(m_mutex);
                childIndex = AddFolder(self, e.name, childPath);
            }
            state.open.push_back(std::move(childScan.value()));
            child = Walk(state, childPath, childIndex, depth + 1);
            state.open.pop_back();
            // A folder whose walk never met a folder above it has the same
            // totals whichever walk reached it: keep them.
            if (shared && child.cycleDepth >= depth + 1 && !Cancelled()) {
                std::lock_guard lock(m_mutex);
                if (FindComplete(childPath) == kNoFolder)
                    Keep(childIndex, child.totals, child.hasDirLink);
            }
        }
        out.totals.totalSize += child.totals.totalSize;
        out.totals.totalFiles += child.totals.totalFiles;
        out.totals.totalFolders += child.totals.totalFolders;
        out.hasDirLink |= child.hasDirLink;
        out.cycleDepth = std::min(out.cycleDepth, child.cycleDepth);
    }
    state.ancestors.pop_back();
    out.totals.totalSize += out.totals.size;
    out.totals.totalFiles += out.totals.files;
    out.totals.totalFolders += out.totals.folders;
    return out;
}

FolderTotals FolderTotalsCache::Get(const std::string& folder, bool recursive, os::WalkBase* tree) {
    if (FolderTotals known; m_known && m_known->Find(folder, known)) return known;
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (const uint32_t kept = FindComplete(folder); kept != kNoFolder)
                return TotalsOf(kept);
            if (!recursive) {
                if (auto it = m_direct.find(folder); it != m_direct.end()) return it->second;
                break;
            }
            // A walk of this folder or of one above it is under way on
            // another thread: its result will very likely hold this one.
            bool under = std::any_of(m_walking.begin(), m_walking.end(), [&](const std::string& w) {
                return folder == w ||
                       (folder.size() > w.size() && folder.compare(0, w.size(), w) == 0 &&
                        folder[w.size()] == '/');
            });
            if (!under) break;
            m_walkEnded.wait(lock);
        }
        if (recursive) m_walking.push_back(folder);
    }

    auto scan = os::FolderScan::Open(folder, tree);
    if (!recursive) {
        FolderTotals direct;
        std::vector<os::ScanEntry> entries;
        if (scan) scan->ReadAll(entries);
        for (const auto& e : entries) {
            if (e.isDirectory) {
                ++direct.folders;
            } else {
                direct.size += e.size;
                ++direct.files;
            }
        }
        std::lock_guard lock(m_mutex);
        m_direct.emplace(folder, direct);
        return direct;
    }

    Walked walked;
    uint32_t self = kNoFolder;
    if (scan) {
        {
            std::lock_guard lock(m_mutex);
            self = AddFolder(kNoFolder, folder, folder);
        }
        WalkState state(*this);
        state.walked.insert({scan->Device(), scan->Inode()});
        state.open.push_back(std::move(scan.value()));
        walked = Walk(state, folder, self, 0);
    }
    std::lock_guard lock(m_mutex);
    if (!Cancelled() && FindComplete(folder) == kNoFolder) {
        // An unreadable folder has totals of 0, kept as well.
        if (self == kNoFolder) self = AddFolder(kNoFolder, folder, folder);
        Keep(self, walked.totals, walked.hasDirLink);
    }
    m_walking.erase(std::find(m_walking.begin(), m_walking.end(), folder));
    m_walkEnded.notify_all();
    return walked.totals;
}

std::shared_ptr<FolderTotalsCache> MakeFolderTotalsCache(const KnownFolderTotals* known) {
    return std::make_shared<FolderTotalsCache>(known);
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

std::string DirectoryHead(SizeHead head, const EntryContext& ctx) {
    if (!ctx.entry.IsDirectory()) return {};
    const bool recursive = head == SizeHead::DirTotalSize || head == SizeHead::DirTotalFiles ||
                           head == SizeHead::DirTotalDirs;
    std::string folder(ctx.fullPath);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    FolderTotals t = ctx.run.folderTotals
                         ? ctx.run.folderTotals->Get(folder, recursive, ctx.caches.tree)
                         : FolderTotalsCache().Get(folder, recursive, ctx.caches.tree);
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
