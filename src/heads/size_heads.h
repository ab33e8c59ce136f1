#pragma once
// Size and count heads.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/read_shortage.h"
#include "core/uint128.h"
#include "heads/folder_totals.h"
#include "heads/folder_tree.h"
#include "heads/head_context.h"
#include "os/walk_base.h"

namespace kelvane {

enum class SizeHead {
    Size,
    SizeOnDisk,
    DirSize,
    DirTotalSize,
    DirFiles,
    DirTotalFiles,
    DirDirs,
    DirTotalDirs,
    CompressedSize
};

// Directory totals of one run, computed once per directory. A recursive
// request walks the folder's tree once, post-order, and keeps the totals of
// every folder on the way, so the rows of its subfolders ask nothing more.
// Every entry counts, hidden ones too; as in the subfolder scan, a link to a
// directory counts as a folder but is not entered, and a directory met again
// (a bind mount) is counted and not entered again, so every walk ends.
// Thread-safe.
class FolderTotalsCache {
public:
    // tree: the run's folder tree (a fresh one when null). When the scan
    // gave it its totals, those answer first, and a folder they leave open
    // (one above a folder met again) is walked on its own; else every walk
    // keeps the totals of the folders it met in the tree for the others.
    // cancel (when given, it outlives the cache): the run's flag, which
    // stops the walks as Cancel does, also while no one calls Cancel.
    explicit FolderTotalsCache(std::shared_ptr<FolderTree> tree = nullptr,
                               const std::atomic<bool>* cancel = nullptr);
    // folder: a path without the final "/". A folder that cannot be read has
    // totals of 0.
    // tree (when given): the calling thread's hold on the walk's top, through
    // which the folder is opened (never through a link). A folder that could
    // not be opened for want of descriptors or memory is noted in shortage
    // (when given), and totals short of it are not kept.
    FolderTotals Get(const std::string& folder, bool recursive, os::WalkBase* tree = nullptr,
                     ReadShortage* shortage = nullptr);
    // Makes walks in progress stop at their next entry (the run is being
    // cancelled); what they found is then not kept.
    void Cancel() { m_cancelled = true; }

private:
    struct Walked;
    Walked Walk(class WalkState& state, const std::string& path, uint32_t self, int depth);
    FolderTotals Direct(const std::string& folder, os::WalkBase* tree, ReadShortage* shortage);
    // With m_mutex held.
    bool UnderWalk(const std::string& folder) const;
    uint32_t Find(std::string_view folder);  // FolderTree::Find, by the folder's parent
    // The totals known of a folder; FromTree without the lock when the scan
    // gave the tree its totals.
    bool FromTree(uint32_t node, bool recursive, FolderTotals& out) const;
    bool FromWalks(const std::string& folder, bool recursive, FolderTotals& out);
    void Keep(const std::string& folder, const FolderTotals& totals, bool own, bool hasDirLink);
    struct Outside {
        FolderTotals totals;
        bool whole = false;  // else the folder's own counts alone
    };
    struct Parent {
        std::string path;
        uint32_t node = FolderTree::kNone;
    };

    std::mutex m_mutex;  // guards the tree's totals and lookups, and m_walking
    std::condition_variable m_walkEnded;
    const std::shared_ptr<FolderTree> m_tree;
    const bool m_shared;  // walks keep and take the totals of inner folders
    std::vector<std::string> m_walking;
    std::array<Parent, 64> m_parents;  // the folders whose subfolders were asked for lately
    std::unordered_map<std::string, Outside> m_outside;  // walked, not in the scan's tree
    std::atomic<bool> m_cancelled{false};
    const std::atomic<bool>* const m_runCancel;
    bool Cancelled() const { return m_cancelled || (m_runCancel && m_runCancel->load()); }
    friend class WalkState;
};

// The size from the two halves the directory search reports.
uint64_t GetRealFileSize(uint32_t sizeLow, uint32_t sizeHigh);
// The cluster size of the last root path asked (0 when unknown), so that a
// run asks for its volume's once. One per worker and run (RowCaches).
class ClusterSizeCache {
public:
    uint32_t Get(const std::string& rootPath);

private:
    bool m_valid = false;
    std::string m_rootPath;
    uint32_t m_clusterSize = 0;
};
// The size rounded up to whole clusters of the volume of rootPath; empty
// when the cluster size is unknown.
std::string GetSizeOnDisk(uint32_t sizeLow, const std::string& rootPath, uint32_t sizeHigh,
                          ClusterSizeCache& clusters);
// size rounded up to a whole number of clusters; empty for a cluster size of 0.
std::string RoundToClusters(uint64_t size, uint32_t clusterSize);
// The allocation unit of rootPath's volume, 0 when unknown.
uint32_t GetClusterSize(const std::string& rootPath);
// The totals of one folder without a run's cache (each call walks anew).
FolderSize GetFolderSize(const std::string& folder, bool includeSubfolders);
uint64_t GetFolderFilesCount(const std::string& folder, bool includeSubfolders);
uint64_t GetFolderFoldersCount(const std::string& folder, bool includeSubfolders);

std::string SizeHeadValue(SizeHead head, const EntryContext& ctx);
// A fresh per-run cache of directory totals.
std::shared_ptr<FolderTotalsCache> MakeFolderTotalsCache(std::shared_ptr<FolderTree> tree = nullptr,
                                                         const std::atomic<bool>* cancel = nullptr);

}  // namespace kelvane
