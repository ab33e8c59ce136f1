#pragma once
// The subfolder scan that builds FolderList.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"
#include "core/thread_start.h"
#include "engine/folder_listing.h"
#include "engine/user_interface.h"
#include "heads/folder_tree.h"
#include "os/directory_search.h"
#include "os/executor.h"
#include "os/walk_base.h"

namespace kelvane {

// Ordered folder paths of one run, each ending in "/"; element 0 the base
// folder. The folders are the first size() of the run's folder tree
// (heads/folder_tree.h): a folder added below another holds its parent's
// index and its name, not its full path; the path is made when asked.
// Reading from several threads at once is safe while no thread adds, also
// while the directory totals add folders of their own to the tree.
class FolderList {
public:
    FolderList();
    FolderList(std::initializer_list<std::string> paths);
    // A copy holds the folders and their identities, not the totals.
    FolderList(const FolderList& other);
    FolderList& operator=(const FolderList& other);
    FolderList(FolderList&& other) noexcept;
    FolderList& operator=(FolderList&& other) noexcept;

    std::size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    // The full path of folder k.
    std::string operator[](std::size_t k) const;
    std::string back() const { return (*this)[size() - 1]; }
    // A folder by its full path.
    void push_back(std::string_view path);
    // The folder parent's path + name + "/".
    void AddChild(std::size_t parent, std::string_view name);
    void assign(std::size_t count, std::string_view path);
    // Keeps the first count folders (count <= size()).
    void resize(std::size_t count);
    void clear();

    class const_iterator {
    public:
        using value_type = std::string;
        using difference_type = std::ptrdiff_t;
        const_iterator() = default;
        const_iterator(const FolderList* list, std::size_t k) : m_list(list), m_k(k) {}
        std::string operator*() const { return (*m_list)[m_k]; }
        const_iterator& operator++() {
            ++m_k;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator was = *this;
            ++m_k;
            return was;
        }
        bool operator==(const const_iterator& other) const { return m_k == other.m_k; }

    private:
        const FolderList* m_list = nullptr;
        std::size_t m_k = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    friend bool operator==(const FolderList& a, const FolderList& b);

    // Folder k's parent (SIZE_MAX for one added by its full path) and its
    // name (then its full path).
    std::size_t ParentOf(std::size_t k) const {
        const uint32_t parent = m_tree->ParentOf(k);
        return parent == FolderTree::kNone ? SIZE_MAX : parent;
    }
    std::string_view NameOf(std::size_t k) const { return m_tree->NameOf(k); }
    // Whether (*this)[k] == path, without making the path.
    bool PathIs(std::size_t k, std::string_view path) const;
    // The device and inode the scan saw of folder k (zeros when unknown), so
    // that the listing can tell when the folder at its path is another one.
    os::FolderIdentity IdentityOf(std::size_t k) const { return m_tree->IdentityOf(k); }

    // The tree, when the scan that made the list gathered the totals of
    // every folder (CollectSubfolders withTotals), else null. Any change to
    // the list drops them. Lookups are for one thread at a time.
    FolderTree* Totals() const { return m_tree->HasScanTotals() ? m_tree.get() : nullptr; }
    // The run's folder tree, for the directory totals, which add the folders
    // the scan did not cover to it.
    std::shared_ptr<FolderTree> Tree() const { return m_tree; }
    // The tree for the scan that fills the list (no other holder of it).
    FolderTree& TreeToFill() { return Own(); }
    // The folder reads a counting scan kept for the listing (null: none);
    // copies share them. Taken from several threads at once once the scan
    // has ended.
    ScanReads* Reads() const { return m_reads.get(); }
    void KeepReads(std::shared_ptr<ScanReads> reads) { m_reads = std::move(reads); }

private:
    // The tree this list alone holds, with no folders past its own.
    FolderTree& Own();

    std::shared_ptr<FolderTree> m_tree;
    std::shared_ptr<ScanReads> m_reads;
    std::size_t m_count = 0;
};

// The bytes a counting scan may keep of its reads for the listing (see
// ScanReads for the cost of an entry, packed): some 60,000 entries of short
// names in small folders.
inline constexpr std::size_t kScanReadsBudget = std::size_t(2) << 20;

// Appends "/" unless text already ends in one (an empty text becomes "/").
std::string WithTrailingSlash(const std::string& text);

// Whether a folder that cannot be opened or read is left out without a
// word, as the list rules treat an unreadable folder: no permission, gone
// meanwhile (also as /proc and network mounts say it), or a loop of links.
// Anything else (no descriptors or memory left, an I/O error) fails the
// run: its list would be short without a sign.
bool IsUnreadableFolder(const Error& error);

// Fills folders with folder and every folder below it in level order.
// Symbolic links to folders are not walked into (they are still entries of
// the listing), and a folder reached a second time (a bind mount, a
// hard-linked folder) is left out, so the scan ends on any tree. Reports the
// running count on the progress label and lets pending input through after
// each folder; stops at the next folder once cancelRequested is set (the
// caller then sees the flag). A folder that fails otherwise than
// IsUnreadableFolder ends the scan with its error, as does a failure of the
// scan's own threads.
// workers: threads that list folders ahead (0: one per usable processor).
// withTotals: every entry is counted on the way, and a complete scan leaves
// the totals of every folder in folders (FolderList::Totals), so that the
// directory heads need no walk of their own.
Result<void> CollectSubfolders(const std::string& folder, FolderList& folders, UserInterface& ui,
                               const std::atomic<bool>& cancelRequested, unsigned workers = 0,
                               const ThreadStarter& starter = {}, bool withTotals = false);
// The same on the run's executor (its threads list the folders ahead).
Result<void> CollectSubfolders(const std::string& folder, FolderList& folders, UserInterface& ui,
                               const std::atomic<bool>& cancelRequested, os::Executor& executor,
                               bool withTotals = false);

// The walk itself, for callers that need the count or one step at a time.
class SubfolderWalk {
public:
    // counts: each folder's own entries are counted into the list's tree
    // as it is added to.
    SubfolderWalk(const std::string& baseFolder, FolderList& folders, bool counts = false);
    // Appends the direct subfolders of folders[index] (their order: the
    // directory search's); the search's failure when it has one.
    Result<void> AddSubfolders(std::size_t index);
    // The same with the subfolders already listed (os::FindSubfolders), and
    // the folder's counts when the walk counts.
    void AddListedSubfolders(std::size_t index, const std::vector<os::DirEntry>& subfolders,
                             const os::FolderCounts& counts = {});
    std::size_t SubfolderCount() const { return m_count; }
    // Whether each folder's entries are counted (for the totals).
    bool Counts() const { return m_counts; }
    // Lists the folder at path as the walk needs it; base: the calling
    // thread's hold on the walk's top folder. index: the folder's, whose
    // read a counting walk keeps for the listing where the list's
    // ScanReads take it (the top folder's never: its dots decide the root
    // rule).
    Result<void> List(const std::string& path, std::vector<os::DirEntry>& subfolders,
                      os::FolderCounts& counts, os::WalkBase& base,
                      std::size_t index = SIZE_MAX) const;
    // Whether folders[index] is known to hold no folders, so that listing it
    // would add none (a walk without counts only). Read with the folder list.
    bool HoldsNoFolders(std::size_t index) const {
        return index < m_holdsNoFolders.size() && m_holdsNoFolders[index];
    }

private:
    // Every folder taken so far, by the device and inode the tree holds of
    // it: open addressing of folder indices, with the low half of the inode
    // beside each (8 bytes a slot, for the scan's time only).
    struct Slot {
        uint32_t folder = FolderTree::kNone;  // kNone: empty
        uint32_t inodeLow = 0;
    };
    // Marks the folder that is to be folder k; false: met before (k stays free).
    bool Take(os::FolderIdentity identity, std::size_t k);

    FolderList& m_folders;
    const bool m_counts;
    std::vector<Slot> m_walked;
    std::size_t m_walkedCount = 0;
    std::size_t m_count = 0;
    std::vector<bool> m_holdsNoFolders;  // by folder index, up to the last one known
};

}  // namespace kelvane
