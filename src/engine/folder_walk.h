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
#include "engine/user_interface.h"
#include "os/directory_search.h"
#include "os/executor.h"

namespace kelvane {

class ScanTotals;  // the scan's folder totals (scan_totals.h)

// Ordered folder paths of one run, each ending in "/"; element 0 the base
// folder. A scan keeps every folder of the tree, so a folder added below
// another holds its parent's index and its name, not its full path; the path
// is made when asked. Reading from several threads at once is safe while no
// thread adds.
class FolderList {
public:
    FolderList() = default;
    FolderList(std::initializer_list<std::string> paths);

    std::size_t size() const { return m_folders.size(); }
    bool empty() const { return m_folders.empty(); }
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
        return m_folders[k].parent == kNoParent ? SIZE_MAX : m_folders[k].parent;
    }
    std::string_view NameOf(std::size_t k) const {
        return std::string_view(m_names).substr(m_folders[k].NameAt(), m_folders[k].NameSize());
    }
    // Whether (*this)[k] == path, without making the path.
    bool PathIs(std::size_t k, std::string_view path) const;

    // The totals of every folder when the scan that made the list gathered
    // them (CollectSubfolders withTotals), else null. Any change to the list
    // drops them.
    const ScanTotals* Totals() const { return m_totals.get(); }
    void SetTotals(std::shared_ptr<const ScanTotals> totals) { m_totals = std::move(totals); }

private:
    static constexpr uint32_t kNoParent = UINT32_MAX;
    // 12 bytes: a scan keeps one for every folder of the tree.
    struct Folder {
        static constexpr uint64_t kSizeBits = 24;  // a name (or base path) of up to 16 MiB
        uint32_t parent = kNoParent;               // kNoParent: the name is the full path
        uint32_t placeLow = 0, placeHigh = 0;      // where the name is in m_names, and its size

        Folder() = default;
        Folder(uint32_t parentIndex, std::size_t at, std::size_t size);
        std::size_t NameAt() const { return std::size_t(Place() >> kSizeBits); }
        std::size_t NameSize() const {
            return std::size_t(Place() & ((uint64_t(1) << kSizeBits) - 1));
        }

    private:
        uint64_t Place() const { return uint64_t(placeHigh) << 32 | placeLow; }
    };
    std::deque<Folder> m_folders;  // a deque: no copy of them all as it grows
    std::string m_names;           // the names end to end
    std::shared_ptr<const ScanTotals> m_totals;
};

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
    // totals (when given) receives each folder's counts as it is added to.
    SubfolderWalk(const std::string& baseFolder, FolderList& folders, ScanTotals* totals = nullptr);
    // Appends the direct subfolders of folders[index] (their order: the
    // directory search's); the search's failure when it has one.
    Result<void> AddSubfolders(std::size_t index);
    // The same with the subfolders already listed (os::FindSubfolders), and
    // the folder's counts when the walk counts.
    void AddListedSubfolders(std::size_t index, const std::vector<os::DirEntry>& subfolders,
                             const os::FolderCounts& counts = {});
    std::size_t SubfolderCount() const { return m_count; }
    // Whether each folder's entries are counted (for the totals).
    bool Counts() const { return m_totals != nullptr; }
    // Lists the folder at path as the walk needs it; base: the calling
    // thread's hold on the walk's top folder.
    Result<void> List(const std::string& path, std::vector<os::DirEntry>& subfolders,
                      os::FolderCounts& counts, os::WalkBase& base) const;
    // Whether folders[index] is known to hold no folders, so that listing it
    // would add none (a walk without counts only). Read with the folder list.
    bool HoldsNoFolders(std::size_t index) const {
        return index < m_holdsNoFolders.size() && m_holdsNoFolders[index];
    }

private:
    // Every folder taken so far, by device and inode: per device an open
    // addressing set of inodes, 8 bytes a slot (a scan keeps every folder of
    // the tree in it).
    class InodeSet {
    public:
        bool Insert(uint64_t inode);  // false: there already

    private:
        std::vector<uint64_t> m_slots;  // 0: empty (inode 0 apart)
        std::size_t m_count = 0;
        bool m_hasZero = false;
    };
    bool Walked(uint64_t device, uint64_t inode);  // marks it; true: met before

    FolderList& m_folders;
    ScanTotals* const m_totals;
    std::vector<std::pair<uint64_t, InodeSet>> m_walked;  // by device, few
    std::size_t m_count = 0;
    std::vector<bool> m_holdsNoFolders;  // by folder index, up to the last one known
};

}  // namespace kelvane
