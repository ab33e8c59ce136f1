#pragma once
// The folder totals gathered by the subfolder scan: every folder's own
// entries are counted as it is listed, and once the scan has ended the
// totals are summed up the tree, so that the directory heads read nothing
// again. A folder's totals here are those a walk of its own would find: a
// folder that holds one met again (a bind mount, a loop) is left to such a
// walk.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "heads/size_heads.h"
#include "os/directory_search.h"

namespace kelvane {

class FolderList;

class ScanTotals {
public:
    // Folder k's own entries, for k = 0, 1, ... in turn.
    void AddFolder(const os::FolderCounts& counts);
    // A folder listed in folder k was left out, met before: the totals of
    // k and of every folder above it are not known here.
    void MarkMetAgain(std::size_t k);
    // Sums the totals up the tree and makes them found by path; folders is
    // the complete list of the scan, one folder per AddFolder.
    void Finish(const FolderList& folders);

    // The totals of the folder whose path is folder (as FolderList gives it,
    // the final "/" left out or not); false when not known here.
    bool Find(const FolderList& folders, std::string_view folder, FolderTotals& out) const;
    std::size_t Count() const { return m_records.size(); }

private:
    // The totals in 32 bytes where they fit; kWide files: in m_wide.
    static constexpr uint32_t kWide = UINT32_MAX;
    using Record = CompactTotals;
    FolderTotals Get(std::size_t k) const;
    void Put(std::size_t k, const FolderTotals& totals);

    std::deque<Record> m_records;  // a deque: no copy of them all as it grows
    std::vector<bool> m_metAgain;  // set: a walk of its own decides (Find says no)
    std::unordered_map<uint32_t, FolderTotals> m_wide;
    std::vector<uint32_t> m_slots;  // open addressing by path hash; kNoSlot: empty
    static constexpr uint32_t kNoSlot = UINT32_MAX;
};

}  // namespace kelvane
