/*
 * Keeps one record of totals per folder, at the folder's index in the FolderList, and finds it
 * again by path. AddFolder must follow the list's order, and MarkMetAgain needs a folder already
 * added. Finish then runs once, since a second run would add the children again; it sums the
 * subtrees and builds the hash table that Find probes.
 */
#include "engine/scan_totals.h"

#include <string>

#include "engine/folder_walk.h"

namespace kelvane {
namespace {

// FNV-1a: the hash of a path continues from its parent's.
constexpr uint64_t kHashStart = 0xcbf29ce484222325ULL;
uint64_t HashOn(uint64_t h, std::string_view bytes) {
    // The cast keeps bytes above 0x7F from being sign-extended into the upper bits where char is
    // signed.
    for (const char c : bytes) h = (h ^ uint8_t(c)) * 0x100000001b3ULL;
    return h;
}

}  // namespace

void ScanTotals::AddFolder(const os::FolderCounts& counts) {
    FolderTotals t;
    t.size = counts.size;
    t.files = counts.files;
    t.folders = counts.folders;
    t.totalSize = counts.size;
    t.totalFiles = counts.files;
    t.totalFolders = counts.folders;
    m_records.emplace_back();
    m_metAgain.push_back(false);
    Put(m_records.size() - 1, t);
}

void ScanTotals::MarkMetAgain(std::size_t k) { m_metAgain[k] = true; }

FolderTotals ScanTotals::Get(std::size_t k) const {
    const Record& r = m_records[k];
    return r.files == kWide ? m_wide.at(uint32_t(k)) : r.Totals();
}

void ScanTotals::Put(std::size_t k, const FolderTotals& t) {
    Record& r = m_records[k];
    if (CompactTotals::Fits(t)) {
        // Totals that fit again leave no stale wide entry behind.
        if (r.files == kWide) m_wide.erase(uint32_t(k));
        r = CompactTotals::Of(t);
    } else {
        r.files = kWide;
        m_wide[uint32_t(k)] = t;
    }
}

void ScanTotals::Finish(const FolderList& folders) {
    const std::size_t n = m_records.size();
    // Children come after their parent: from the last folder up, each one's
    // totals are complete when they are added to its parent's.
    for (std::size_t k = n; k-- > 1;) {
        // With three folders k runs 2, 1; folder 0 has no earlier folder to add to.
        const std::size_t parent = folders.ParentOf(k);
        if (parent == SIZE_MAX) continue;
        // The mark climbs to every ancestor, whose sums include this folder.
        if (m_metAgain[k]) m_metAgain[parent] = true;
        const FolderTotals child = Get(k);
        FolderTotals t = Get(parent);
        t.totalSize += child.totalSize;
        t.totalFiles += child.totalFiles;
        t.totalFolders += child.totalFolders;
        Put(parent, t);
    }
    // The path hashes, each from its parent's; only folders known go in.
    std::vector<uint64_t> hashes(n);
    // A power of two, so that the mask can replace a modulo, and at least twice n, so that a probe
    // always meets a free slot: 100 folders give 256.
    std::size_t size = 64;
    while (size < 2 * n) size *= 2;
    m_slots.assign(size, kNoSlot);
    const std::size_t mask = size - 1;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t parent = folders.ParentOf(k);
        hashes[k] = HashOn(parent == SIZE_MAX ? kHashStart : hashes[parent], folders.NameOf(k));
        if (parent != SIZE_MAX) hashes[k] = HashOn(hashes[k], "/");
        // Skipped only after hashing, because its children's hashes continue from this one.
        if (m_metAgain[k]) continue;
        std::size_t i = hashes[k] & mask;
        while (m_slots[i] != kNoSlot) i = (i + 1) & mask;
        m_slots[i] = uint32_t(k);
    }
}

bool ScanTotals::Find(const FolderList& folders, std::string_view folder, FolderTotals& out) const {
    if (m_slots.empty() || folders.size() != m_records.size()) return false;
    std::string path(folder);
    if (path.empty() || path.back() != '/') path += '/';
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = HashOn(kHashStart, path) & mask;; i = (i + 1) & mask) {
        const uint32_t k = m_slots[i];
        if (k == kNoSlot) return false;
        // Different paths can share a slot, so the path itself decides.
        if (folders.PathIs(k, path)) {
            out = Get(k);
            return true;
        }
    }
}

}  // namespace kelvane
