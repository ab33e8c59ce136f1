#pragma once
// The folders of one run as one tree, shared by the subfolder scan, the
// directory totals and the directory heads: each folder is its parent's
// index and its name (a root holds its full path), the device and inode the
// scan saw, and its totals once they are known. The scan adds the folders in
// level order (folder 0 the base folder); the walks of the directory totals
// add the folders the scan did not cover to the same tree.
//
// Nodes, names and identities never move once added, so threads may read
// the parents, names and identities of folders they were handed while one
// thread adds others. Everything else (totals, lookups, adding) is for one
// thread at a time: FolderTotalsCache holds its mutex around them.
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "heads/folder_totals.h"
#include "os/directory_search.h"
#include "os/walk_base.h"

namespace kelvane {

namespace detail {
// A growing array whose elements stay where they are: block b holds
// kFirst << b of them, and the block table has a fixed place. A block's
// memory is touched only as its elements are added, so that the room a
// block keeps ahead costs no resident memory.
template <class T, std::size_t kFirstBits = 10>
class StableArray {
    static_assert(std::is_trivially_destructible_v<T>);

public:
    StableArray() = default;
    StableArray(const StableArray&) = delete;
    StableArray& operator=(const StableArray&) = delete;
    ~StableArray() { Clear(); }

    std::size_t size() const { return m_size; }
    T& operator[](std::size_t i) { return At(i); }
    const T& operator[](std::size_t i) const { return const_cast<StableArray*>(this)->At(i); }
    // One more at size(), value-initialised.
    T& Grow() {
        const auto [b, offset] = Locate(m_size);
        if (!m_blocks[b]) {
            m_blocks[b] = static_cast<T*>(std::malloc(sizeof(T) * (kFirst << b)));
            if (!m_blocks[b]) throw std::bad_alloc();
        }
        ++m_size;
        return *::new (static_cast<void*>(m_blocks[b] + offset)) T();
    }
    // count more at size(), inside the block of the first of them (the
    // caller sees to it: NextBlockStart), value-initialised.
    T* GrowInBlock(std::size_t count) {
        T* first = &Grow();
        for (std::size_t i = 1; i < count; ++i) ::new (static_cast<void*>(first + i)) T();
        m_size += count - 1;
        return first;
    }
    // The first index of the block after the one index i is in.
    static std::size_t NextBlockStart(std::size_t i) {
        const auto [b, offset] = Locate(i);
        return i - offset + (kFirst << b);
    }
    void Skip(std::size_t to) {  // to >= size(): the elements between are value-initialised
        while (m_size < to) Grow();
    }
    void Truncate(std::size_t count) {
        if (count < m_size) m_size = count;
    }
    void Clear() {
        for (T*& b : m_blocks) std::free(std::exchange(b, nullptr));
        m_size = 0;
    }

private:
    static constexpr std::size_t kFirst = std::size_t(1) << kFirstBits;
    struct Place {
        unsigned block;
        std::size_t offset;
    };
    static Place Locate(std::size_t i) {
        const std::size_t q = (i >> kFirstBits) + 1;
        const unsigned b = unsigned(std::bit_width(q) - 1);
        return {b, i - ((std::size_t(1) << b) - 1) * kFirst};
    }
    T& At(std::size_t i) {
        const auto [b, offset] = Locate(i);
        return m_blocks[b][offset];
    }
    std::array<T*, 48> m_blocks{};
    std::size_t m_size = 0;
};
}  // namespace detail

class FolderTree {
public:
    static constexpr uint32_t kNone = UINT32_MAX;

    FolderTree() : m_epoch(NewEpoch()) {}
    FolderTree(const FolderTree&) = delete;
    FolderTree& operator=(const FolderTree&) = delete;
    // The first count folders with their identities (totals are not copied).
    std::unique_ptr<FolderTree> Copy(std::size_t count) const;

    std::size_t Size() const { return m_nodes.size(); }
    // A folder by its full path (a root of the tree).
    uint32_t AddRoot(std::string_view path);
    // A folder by its name inside parent.
    uint32_t AddChild(uint32_t parent, std::string_view name);
    // Keeps the first count folders and forgets every total.
    void Truncate(std::size_t count);
    // Forgets every total (the folders stay).
    void ForgetTotals();
    void Clear();

    // Changes whenever folders are taken away (Truncate, Clear), and differs
    // between trees: folder k of one epoch is always the same folder.
    uint64_t Epoch() const { return m_epoch.load(std::memory_order_relaxed); }

    // kNone for a root.
    uint32_t ParentOf(std::size_t k) const { return m_nodes[k].parent; }
    // A root's full path, else the folder's own name.
    std::string_view NameOf(std::size_t k) const;

    // The device and inode the scan saw; zeros when unknown. Set by the
    // scan alone, before any other thread reads them.
    void SetIdentity(std::size_t k, os::FolderIdentity identity);
    os::FolderIdentity IdentityOf(std::size_t k) const;

    // The folder whose path is path (a root's path followed by names, "/"
    // between, a final "/" or not); kNone when not in the tree. The first
    // lookup builds the tree's child index.
    uint32_t Find(std::string_view path);
    // Find, adding what is missing (a new root when path lies under none).
    uint32_t FindOrAdd(std::string_view path);
    uint32_t FindChild(uint32_t parent, std::string_view name);
    uint32_t FindOrAddChild(uint32_t parent, std::string_view name);

    // ---- totals ----
    // The scan's counts of folder k's own entries, for k = 0, 1, ... in turn.
    void AddScanCounts(const os::FolderCounts& counts);
    std::size_t ScanCountsAdded() const { return m_scanCounts; }
    // A folder listed in folder k was left out, met before: the totals of k
    // and of every folder above it are left to a walk of their own.
    void MarkMetAgain(std::size_t k);
    // Sums the scan's counts up the tree: every folder counted and not above
    // one met again then has its totals (Totals). Called once the whole
    // tree was scanned, each folder counted.
    void SumScanTotals();
    // Whether SumScanTotals gave the folders their totals.
    bool HasScanTotals() const { return m_scanTotals; }
    // The totals of the folder at path when known (the scan's, or a walk's
    // kept); for callers that hold the tree alone.
    bool FindTotals(std::string_view path, FolderTotals& out);

    // What is known of folder k.
    enum Known : uint8_t {
        kNothing = 0,
        kOwn = 1,       // its own entries only (a non-recursive request)
        kWhole = 2,     // own and below: Totals is complete
        kDirLink = 4,   // a directory met twice lies inside: totals of one walk only
        kMetAgain = 8,  // the scan met a folder again inside: left to a walk of its own
        kWideBit = 16,  // the record is kept in m_wide
        kKeptBit = 32,  // a scanned folder's totals from a walk, in m_walked
    };
    uint8_t KnownOf(std::size_t k) const {
        return k < m_known.size() ? m_known[k].load() : uint8_t(kNothing);
    }
    FolderTotals Totals(std::size_t k) const { return Totals(k, KnownOf(k)); }
    // The same as known said it: a folder known whole or by its own counts
    // alone from the scan is read without a lock, as nothing changes them.
    FolderTotals Totals(std::size_t k, uint8_t known) const;
    // Builds the child index now, so that lookups change nothing (while no
    // folder is added, they may then run on several threads at once).
    void PrepareLookups() {
        if (!m_hasIndex) BuildIndex();
    }
    // Keeps totals (own: only the folder's own counts are right) of folder k.
    void KeepTotals(std::size_t k, const FolderTotals& totals, bool own, bool hasDirLink);

private:
    // 8 bytes a folder: a scan keeps one for every folder of the tree.
    struct Node {
        uint32_t parent = kNone;
        uint32_t nameAt = 0;  // where the name is in m_names, after its size
    };
    uint32_t Add(uint32_t parent, std::string_view name);
    uint64_t HashOf(uint32_t parent, std::string_view name) const;
    std::size_t SlotOf(uint64_t hash) const;
    void IndexNode(uint32_t k);
    void BuildIndex();
    void GrowKnown(std::size_t k);  // totals room up to k
    uint32_t RootOf(std::string_view path, std::string_view& rest) const;

    detail::StableArray<Node> m_nodes;
    // The names end to end, each after its size, none across blocks (up to
    // 4 GiB of them).
    detail::StableArray<char, 16> m_names;
    // Identities: the inode and an index into m_devices (0: unknown).
    detail::StableArray<uint64_t> m_inodes;
    detail::StableArray<uint16_t> m_deviceOf;
    detail::StableArray<uint64_t, 4> m_devices;           // [0] unused
    static constexpr uint16_t kOtherDevice = UINT16_MAX;  // the device is in m_otherDevices
    std::unordered_map<uint32_t, uint64_t> m_otherDevices;
    static uint64_t NewEpoch();
    std::atomic<uint64_t> m_epoch;
    std::vector<uint32_t> m_roots;
    // Open addressing by parent and name over the folders that have a
    // parent; built at the first lookup, kept up to date after it.
    std::vector<uint32_t> m_index;
    std::size_t m_indexed = 0;
    bool m_hasIndex = false;
    // Totals, by folder, up to the last folder that has any.
    // A scanned folder's record, 16 bytes: its own counts while the scan
    // runs and for a folder left to a walk; after SumScanTotals, a folder
    // with whole totals holds those, and its own counts are its totals less
    // its subfolders' (the scan's level order puts a folder's subfolders
    // side by side, found by their parent).
    struct Counts {
        uint64_t size = 0;
        uint32_t files = 0;
        uint32_t folders = 0;
    };
    FolderTotals Record(std::size_t k) const;  // in the own fields
    FolderTotals Record(std::size_t k, uint8_t known) const;
    void PutRecord(std::size_t k, const FolderTotals& record);
    FolderTotals DerivedOwn(std::size_t k) const;
    detail::StableArray<Counts> m_records;  // by scanned folder
    // Totals kept by the walks: of folders past the scanned ones, by index
    // from m_scanCounts; of scanned folders, in m_walked.
    detail::StableArray<CompactTotals> m_kept;
    std::unordered_map<uint32_t, FolderTotals> m_walked;
    std::unordered_map<uint32_t, FolderTotals> m_wide;  // past 32-bit counts, 64-bit sizes
    // Atomic: with the scan's totals, the rows read them without a lock
    // while a walk marks a folder it kept (FolderTotalsCache).
    detail::StableArray<std::atomic<uint8_t>> m_known;
    std::size_t m_scanCounts = 0;
    bool m_scanTotals = false;
};

}  // namespace kelvane
