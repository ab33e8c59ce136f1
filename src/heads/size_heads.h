#pragma once
// Size and count heads.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/uint128.h"
#include "heads/head_context.h"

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

// Folder size totals are exact (see UInt128).
using FolderSize = UInt128;

struct FolderTotals {
    FolderSize size = 0;  // the files directly inside
    uint64_t files = 0;
    uint64_t folders = 0;
    FolderSize totalSize = 0;  // at every level below (filled by recursive requests)
    uint64_t totalFiles = 0;
    uint64_t totalFolders = 0;
};

// FolderTotals in 32 bytes, as the walks keep them for every folder of a
// tree; FolderTotals that do not fit are kept elsewhere.
struct CompactTotals {
    uint64_t size = 0;
    uint64_t totalSize = 0;
    uint32_t files = 0;
    uint32_t folders = 0;
    uint32_t totalFiles = 0;
    uint32_t totalFolders = 0;

    // Whether every value fits (UINT32_MAX itself is left free as a mark).
    static bool Fits(const FolderTotals& t);
    static CompactTotals Of(const FolderTotals& t);  // t must fit
    FolderTotals Totals() const;
};

// Totals known before any row asks, from a walk that read the whole tree
// (the subfolder scan). Find is called from any thread.
class KnownFolderTotals {
public:
    virtual ~KnownFolderTotals() = default;
    // folder as FolderTotalsCache::Get takes it; false when it is not known
    // (it was not walked, or its totals are those of a walk of its own).
    virtual bool Find(std::string_view folder, FolderTotals& out) const = 0;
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
    // known (when given, it outlives the cache) answers first; a folder it
    // does not know is walked.
    explicit FolderTotalsCache(const KnownFolderTotals* known = nullptr) : m_known(known) {}
    // folder: a path without the final "/". A folder that cannot be read has
    // totals of 0.
    // tree (when given): the calling thread's hold on the walk's top, through
    // which the folder is opened (never through a link).
    FolderTotals Get(const std::string& folder, bool recursive, os::WalkBase* tree = nullptr);
    // Makes walks in progress stop early (the run is being cancelled).
    void Cancel() { m_cancelled = true; }
    // The same once flag (it outlives the cache) is set: a walk on the
    // thread that would pass a cancel on stops of itself.
    void CancelWhen(const std::atomic<bool>* flag) { m_cancelFlag = flag; }

private:
    static constexpr uint32_t kNoFolder = UINT32_MAX;
    // One folder met by a walk. A walk keeps every folder of a tree, so a
    // folder holds its name and its parent's index, not its full path, and
    // its totals in 32 bytes where they fit (else in m_wide).
    struct Folder {
        uint32_t hash = 0;  // of the full path
        uint32_t parent = kNoFolder;
        uint64_t nameAt : 40 = 0;  // block << 16 | offset in m_names; a walk's first folder
                                   // holds its full path
        uint64_t nameSize : 22 = 0;
        uint64_t hasDirLink : 1 = 0;  // a directory met twice lies inside: totals of this walk only
        uint64_t wide : 1 = 0;        // the totals are in m_wide
        CompactTotals totals;
    };
    struct Walked;
    Walked Walk(class WalkState& state, const std::string& path, uint32_t self, int depth);
    // With m_mutex held.
    uint32_t AddFolder(uint32_t parent, std::string_view name, const std::string& path);
    void Keep(uint32_t folder, const FolderTotals& totals, bool hasDirLink);
    uint32_t FindComplete(std::string_view path) const;  // kNoFolder: none
    FolderTotals TotalsOf(uint32_t folder) const;
    bool PathIs(const Folder& folder, std::string_view path) const;

    std::mutex m_mutex;
    std::condition_variable m_walkEnded;
    std::deque<Folder> m_folders;  // a deque: no copy of them all as it grows
    // The folders' names end to end, in blocks of 64 KiB (a longer name has
    // one of its own) that never move, so that the store grows without a copy.
    std::vector<std::string> m_names;
    std::vector<uint32_t> m_complete;  // open addressing by path hash: folders with totals kept
    std::size_t m_completeCount = 0;
    std::unordered_map<uint32_t, FolderTotals> m_wide;  // totals past 32-bit counts, 64-bit sizes
    std::unordered_map<std::string, FolderTotals> m_direct;
    std::vector<std::string> m_walking;
    std::atomic<bool> m_cancelled{false};
    const std::atomic<bool>* m_cancelFlag = nullptr;
    bool Cancelled() const { return m_cancelled || (m_cancelFlag && m_cancelFlag->load()); }
    const KnownFolderTotals* const m_known;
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
std::shared_ptr<FolderTotalsCache> MakeFolderTotalsCache(const KnownFolderTotals* known = nullptr);

}  // namespace kelvane
