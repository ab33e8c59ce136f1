/*
 * Stores folders as a parent index and a name in growing arrays, and resolves a path by choosing a
 * root and stepping down one name at a time through a hash index. A scan's counts come in through
 * AddScanCounts, folder by folder; SumScanTotals then turns those records in place into totals of
 * whole subtrees, from which Totals works a folder's own counts back out. Totals from walks come
 * in through KeepTotals. The bits in m_known tell which store holds a folder's figures, so figures
 * and bits must change together.
 */
#include "heads/folder_tree.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "text/path_syntax.h"

namespace kelvane {
namespace {

// A path without its final separators (a root, "/" or "C:\", stays).
std::string_view WithoutFinalSlash(std::string_view path) {
    // "/data//" becomes "/data". The minimum of 1 keeps a lone separator even when the root length
    // is 0.
    while (path.size() > std::max<std::size_t>(1, text::PathRootLength(path)) &&
           text::EndsWithPathSeparator(path))
        path.remove_suffix(1);
    return path;
}

}  // namespace

bool CompactTotals::Fits(const FolderTotals& t) {
    // The comparison is strict: 4,294,967,294 is the largest count that fits.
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

std::unique_ptr<FolderTree> FolderTree::Copy(std::size_t count) const {
    auto copy = std::make_unique<FolderTree>();
    // Adding in index order gives each folder the same index in the copy, so parent indexes carry
    // over unchanged. count must not exceed Size().
    for (std::size_t k = 0; k < count; ++k) {
        copy->Add(ParentOf(k), NameOf(k));
        if (const os::FolderIdentity id = IdentityOf(k); id.Known()) copy->SetIdentity(k, id);
    }
    return copy;
}

uint32_t FolderTree::AddRoot(std::string_view path) { return Add(kNone, path); }

uint32_t FolderTree::AddChild(uint32_t parent, std::string_view name) { return Add(parent, name); }

uint32_t FolderTree::Add(uint32_t parent, std::string_view name) {
    static_assert(sizeof(Node) == 8);
    if (m_nodes.size() >= kNone) throw std::length_error("too many folders");
    // The name's size before it: one byte, or 255 and four bytes.
    const bool longName = name.size() >= 255;
    // A name of 254 bytes takes 255 with its size, one of 255 bytes takes 260.
    const std::size_t stored = name.size() + (longName ? 5 : 1);
    // A name lies inside one block of m_names, so that it can be viewed whole.
    std::size_t at = m_names.size();
    // With 6 bytes left in the first block of 65,536, a 10-byte name needs 11 and moves to index
    // 65,536. Skip then fills the gap with bytes that no node points at.
    while (stored > decltype(m_names)::NextBlockStart(at) - at)
        at = decltype(m_names)::NextBlockStart(at);
    // nameAt has 32 bits. The test comes before anything is added, so a throw here leaves the tree
    // as it was.
    if (name.size() > UINT32_MAX || at + stored > UINT32_MAX)
        throw std::length_error("folder names too long");
    m_names.Skip(at);
    char* to = m_names.GrowInBlock(stored);
    if (longName) {
        const uint32_t size = uint32_t(name.size());
        to[0] = char(255);
        std::memcpy(to + 1, &size, 4);
        to += 5;
    } else {
        *to++ = char(name.size());
    }
    std::memcpy(to, name.data(), name.size());
    Node& node = m_nodes.Grow();
    // Both fields must be set before IndexNode runs, as it reads the parent and the name back
    // through the node.
    node.parent = parent;
    node.nameAt = uint32_t(at);
    const uint32_t k = uint32_t(m_nodes.size() - 1);
    if (parent == kNone)
        m_roots.push_back(k);
    else if (m_hasIndex)
        IndexNode(k);
    return k;
}

std::string_view FolderTree::NameOf(std::size_t k) const {
    const char* at = &m_names[m_nodes[k].nameAt];
    // Plain char may be signed, and 255 would then read as -1. The longer size is copied out
    // because it may lie at any alignment.
    std::size_t size = uint8_t(*at++);
    if (size == 255) {
        uint32_t longSize;
        std::memcpy(&longSize, at, 4);
        size = longSize;
        at += 4;
    }
    return {at, size};
}

void FolderTree::ForgetTotals() {
    m_records.Clear();
    m_kept.Clear();
    m_walked.clear();
    m_known.Clear();
    m_wide.clear();
    // The next AddScanCounts starts again at folder 0.
    m_scanCounts = 0;
    m_scanTotals = false;
}

uint64_t FolderTree::NewEpoch() {
    // One counter serves all trees, so two trees do not share an epoch. Relaxed order is enough,
    // as only the uniqueness of the number matters.
    static std::atomic<uint64_t> epochs{0};
    return epochs.fetch_add(1, std::memory_order_relaxed) + 1;
}

void FolderTree::Truncate(std::size_t count) {
    m_epoch.store(NewEpoch(), std::memory_order_relaxed);
    ForgetTotals();
    // The index goes as a whole: emptying single slots would cut probe runs short, since FindChild
    // stops at the first empty slot. The next lookup builds it anew.
    m_index.clear();
    m_index.shrink_to_fit();
    m_indexed = 0;
    m_hasIndex = false;
    if (count >= m_nodes.size()) return;
    m_nodes.Truncate(count);
    const std::string_view last = count == 0 ? std::string_view() : NameOf(count - 1);
    // The names now end with the last kept one: with nameAt 100 and 3 bytes of name, 100 + 1 + 3 =
    // 104 bytes stay.
    m_names.Truncate(
        count == 0 ? 0 : m_nodes[count - 1].nameAt + (last.size() >= 255 ? 5 : 1) + last.size());
    m_inodes.Truncate(count);
    m_deviceOf.Truncate(count);
    std::erase_if(m_roots, [&](uint32_t r) { return r >= count; });
}

void FolderTree::Clear() {
    // Renews the epoch and drops index and totals, but keeps the blocks of nodes and names for
    // reuse. The calls after it free them, which ends the life of views from NameOf.
    Truncate(0);
    m_nodes.Clear();
    m_names.Clear();
    m_inodes.Clear();
    m_deviceOf.Clear();
    m_devices.Clear();
    m_otherDevices.clear();
    m_roots.clear();
}

void FolderTree::SetIdentity(std::size_t k, os::FolderIdentity identity) {
    uint16_t device = 0;
    for (std::size_t d = 1; d < m_devices.size() && !device; ++d)
        if (m_devices[d] == identity.device) device = uint16_t(d);
    if (!device && m_devices.size() < kOtherDevice) {
        // Devices are numbered from 1, as 0 in m_deviceOf means unknown, so the first device also
        // adds the unused element 0.
        if (m_devices.size() == 0) m_devices.Grow() = 0;
        device = uint16_t(m_devices.size());
        m_devices.Grow() = identity.device;
    }
    // Folders passed over on the way to k get 0 and read as unknown.
    while (m_inodes.size() <= k) {
        m_inodes.Grow() = 0;
        m_deviceOf.Grow() = 0;
    }
    m_inodes[k] = identity.inode;
    if (device) {
        m_deviceOf[k] = device;
    } else {
        // Past 65,534 devices in one tree (no tree has them): kept whole.
        m_deviceOf[k] = kOtherDevice;
        m_otherDevices[uint32_t(k)] = identity.device;
    }
}

os::FolderIdentity FolderTree::IdentityOf(std::size_t k) const {
    if (k >= m_inodes.size() || m_deviceOf[k] == 0) return {};
    const uint64_t device =
        m_deviceOf[k] == kOtherDevice ? m_otherDevices.at(uint32_t(k)) : m_devices[m_deviceOf[k]];
    return {device, m_inodes[k]};
}

// ---- lookups ----

std::size_t FolderTree::SlotOf(uint64_t hash) const {
    // The high bits scaled to the index's size, which is no power of two.
    return std::size_t(((hash >> 32) * uint64_t(m_index.size())) >> 32);
}

// The parent is mixed in so that one name used in many folders spreads over the index. IndexNode
// and FindChild must hash alike, or folders would not be found.
uint64_t FolderTree::HashOf(uint32_t parent, std::string_view name) const {
    // FNV-1a over the name, from the parent's index.
    uint64_t h = 0xcbf29ce484222325ULL ^ (uint64_t(parent) * 0x9E3779B97F4A7C15ULL);
    for (const char c : name) h = (h ^ uint8_t(c)) * 0x100000001b3ULL;
    return h ^ (h >> 29);
}

void FolderTree::IndexNode(uint32_t k) {
    // At most three quarters full, so that probes stay short.
    if (4 * (m_indexed + 1) > 3 * m_index.size()) {
        // A slot depends on the index's size, so growth enters every folder again. With 64 slots
        // the 49th folder causes it (4 * 49 > 3 * 64); the 128 new slots leave room enough that
        // the nested calls do not grow it again.
        std::vector<uint32_t> old = std::move(m_index);
        m_index.assign(std::max<std::size_t>(64, 2 * old.size()), kNone);
        m_indexed = 0;
        for (const uint32_t kept : old)
            if (kept != kNone) IndexNode(kept);
    }
    std::size_t i = SlotOf(HashOf(m_nodes[k].parent, NameOf(k)));
    while (m_index[i] != kNone)
        if (++i == m_index.size()) i = 0;
    m_index[i] = k;
    ++m_indexed;
}

// 3,002 folders get 1000 * 4 + 4 = 4,004 slots, and three quarters of those, 3,003, hold them all
// without growth. Roots are left out, as RootOf finds them by full path in m_roots.
void FolderTree::BuildIndex() {
    // Four thirds of a slot a folder: the index is built once for the whole
    // scan, and grows as the walks add folders.
    m_index.assign(std::max<std::size_t>(64, m_nodes.size() / 3 * 4 + 4), kNone);
    m_indexed = 0;
    m_hasIndex = true;
    for (std::size_t k = 0; k < m_nodes.size(); ++k)
        if (m_nodes[k].parent != kNone) IndexNode(uint32_t(k));
}

uint32_t FolderTree::FindChild(uint32_t parent, std::string_view name) {
    if (!m_hasIndex) BuildIndex();
    // The loop ends because the index always has empty slots. Reaching one proves the child
    // absent, since IndexNode would have filled it.
    for (std::size_t i = SlotOf(HashOf(parent, name));; i = i + 1 == m_index.size() ? 0 : i + 1) {
        const uint32_t k = m_index[i];
        if (k == kNone) return kNone;
        if (m_nodes[k].parent == parent && NameOf(k) == name) return k;
    }
}

uint32_t FolderTree::FindOrAddChild(uint32_t parent, std::string_view name) {
    const uint32_t k = FindChild(parent, name);
    return k != kNone ? k : AddChild(parent, name);
}

uint32_t FolderTree::RootOf(std::string_view path, std::string_view& rest) const {
    // The longest root that path is or lies under.
    uint32_t best = kNone;
    std::size_t bestSize = 0;
    for (const uint32_t r : m_roots) {
        const std::string_view root = WithoutFinalSlash(NameOf(r));
        // Roots may nest, as "/data" and "/data/old" do; only a longer match replaces the best so
        // far.
        if (best != kNone && root.size() <= bestSize) continue;
        if (!path.starts_with(root)) continue;
        // Root "/data" takes "/data/x" with rest "x", but not "/database", which has no separator
        // after the root. A root that keeps its separator, like "/", is followed directly by the
        // name.
        if (path.size() == root.size()) {
            rest = {};
        } else if (text::EndsWithPathSeparator(root)) {
            rest = path.substr(root.size());
        } else if (text::IsPathSeparator(path[root.size()])) {
            rest = path.substr(root.size() + 1);
        } else {
            continue;
        }
        best = r;
        bestSize = root.size();
    }
    return best;
}

uint32_t FolderTree::Find(std::string_view path) {
    path = WithoutFinalSlash(path);
    std::string_view rest;
    uint32_t k = RootOf(path, rest);
    while (k != kNone && !rest.empty()) {
        // Takes one name a turn: "a/b" gives "a", then "b". A doubled separator gives a cut of 0,
        // which is stepped over, so "a//b" leads to the same folder.
        const std::size_t cut = std::min(text::FirstPathSeparator(rest), rest.size());
        if (cut) k = FindChild(k, rest.substr(0, cut));
        rest.remove_prefix(std::min(cut + 1, rest.size()));
    }
    return k;
}

uint32_t FolderTree::FindOrAdd(std::string_view path) {
    path = WithoutFinalSlash(path);
    std::string_view rest;
    uint32_t k = RootOf(path, rest);
    // The whole path becomes one root; the folders above it are not added.
    if (k == kNone) return AddRoot(path);
    while (!rest.empty()) {
        const std::size_t cut = std::min(text::FirstPathSeparator(rest), rest.size());
        if (cut) k = FindOrAddChild(k, rest.substr(0, cut));
        rest.remove_prefix(std::min(cut + 1, rest.size()));
    }
    return k;
}

// ---- totals ----

void FolderTree::GrowKnown(std::size_t k) {
    while (m_known.size() <= k) m_known.Grow() = kNothing;
}

FolderTotals FolderTree::Record(std::size_t k) const { return Record(k, m_known[k].load()); }

FolderTotals FolderTree::Record(std::size_t k, uint8_t known) const {
    // With the bit set, m_wide holds the full record and the entry in m_records is out of date.
    if (known & kWideBit) return m_wide.at(uint32_t(k));
    const Counts& c = m_records[k];
    FolderTotals t;
    t.size = c.size;
    t.files = c.files;
    t.folders = c.folders;
    return t;
}

void FolderTree::PutRecord(std::size_t k, const FolderTotals& record) {
    const bool fits =
        record.size.High() == 0 && record.files < UINT32_MAX && record.folders < UINT32_MAX;
    // Bit and map are brought into line on both branches, so a parent's record may outgrow 32 bits
    // while SumScanTotals adds to it and still be read back for the next child.
    if (fits) {
        m_records[k] = {record.size.Low(), uint32_t(record.files), uint32_t(record.folders)};
        m_known[k] &= uint8_t(~kWideBit);
        m_wide.erase(uint32_t(k));
    } else {
        m_known[k] |= kWideBit;
        m_wide[uint32_t(k)] = record;
    }
}

FolderTotals FolderTree::DerivedOwn(std::size_t k) const {
    // If the record says 6 files and the only subfolder's says 5, the folder itself holds 1. This
    // works only for a folder with whole totals from SumScanTotals: its subfolders' records are
    // then whole too, and parents do not fall from index 1 on, as the binary search needs.
    FolderTotals own = Record(k);
    // The subfolders of k: the scanned folders whose parent is k, side by side.
    std::size_t low = 1, high = m_scanCounts;
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (m_nodes[mid].parent < k)
            low = mid + 1;
        else
            high = mid;
    }
    FolderSize below = 0;
    for (std::size_t c = low; c < m_scanCounts && m_nodes[c].parent == k; ++c) {
        const FolderTotals child = Record(c);
        below += child.size;
        own.files -= child.files;
        own.folders -= child.folders;
    }
    // own.size - below in 128 bits
    const uint64_t borrow = own.size.Low() < below.Low() ? 1 : 0;
    own.size = FolderSize(own.size.High() - below.High() - borrow, own.size.Low() - below.Low());
    return own;
}

FolderTotals FolderTree::Totals(std::size_t k, uint8_t known) const {
    if (k >= m_known.size()) return {};
    if (k >= m_scanCounts) {
        // A folder past the scanned ones has no scan record, so here the bit speaks of a walk's
        // totals.
        if (known & kWideBit) return m_wide.at(uint32_t(k));
        return k - m_scanCounts < m_kept.size() ? m_kept[k - m_scanCounts].Totals()
                                                : FolderTotals{};
    }
    // Must come before the test of kWhole: a walk's totals can set that bit too, while the record
    // still holds the scan's own counts.
    if (known & kKeptBit) return m_walked.at(uint32_t(k));
    if (!(known & kWhole)) return Record(k, known);  // its own counts
    const FolderTotals whole = Record(k, known);
    FolderTotals t = DerivedOwn(k);
    t.totalSize = whole.size;
    t.totalFiles = whole.files;
    t.totalFolders = whole.folders;
    return t;
}

void FolderTree::KeepTotals(std::size_t k, const FolderTotals& totals, bool own, bool hasDirLink) {
    GrowKnown(k);
    // An earlier kWhole or kDirLink is dropped, as the new totals replace the old ones and may
    // cover only the folder's own entries.
    uint8_t known = uint8_t(m_known[k] & (kMetAgain | kOwn));
    known |= own ? kOwn : kOwn | kWhole;
    if (hasDirLink) known |= kDirLink;
    if (k < m_scanCounts) {
        // A scanned folder keeps its record (its own counts) beside.
        m_walked[uint32_t(k)] = totals;
        // kWideBit is carried over because it describes the scan record, which stays where it was.
        m_known[k] = uint8_t(known | kKeptBit | (m_known[k].load() & kWideBit));
        return;
    }
    if (CompactTotals::Fits(totals)) {
        while (m_kept.size() <= k - m_scanCounts) m_kept.Grow() = {};
        // Entries count from m_scanCounts, so all scan counts must be in before totals are kept
        // here; a later AddScanCounts would shift what each entry belongs to.
        m_kept[k - m_scanCounts] = CompactTotals::Of(totals);
        m_wide.erase(uint32_t(k));
    } else {
        known |= kWideBit;
        m_wide[uint32_t(k)] = totals;
    }
    m_known[k] = known;
}

void FolderTree::AddScanCounts(const os::FolderCounts& counts) {
    const std::size_t k = m_scanCounts++;
    GrowKnown(k);
    while (m_records.size() <= k) m_records.Grow() = {};
    // Added to the bits already there, since MarkMetAgain may have come first.
    m_known[k] |= kOwn;
    FolderTotals t;
    t.size = counts.size;
    t.files = counts.files;
    t.folders = counts.folders;
    PutRecord(k, t);
}

void FolderTree::MarkMetAgain(std::size_t k) {
    GrowKnown(k);
    m_known[k] |= kMetAgain;
}

void FolderTree::SumScanTotals() {
    const std::size_t n = std::min(m_scanCounts, m_nodes.size());
    // Own counts are found again from the subfolders' totals only when the
    // folders are in level order, each below an earlier one.
    for (std::size_t k = 1; k < n; ++k)
        if (m_nodes[k].parent >= k || (k > 1 && m_nodes[k].parent < m_nodes[k - 1].parent)) {
            // Folder 1 must lie in folder 0, and parents may not fall as k rises. A second root
            // fails as well, its parent kNone being above any k. All counts are then dropped and
            // HasScanTotals stays false.
            ForgetTotals();
            return;
        }
    // Children come after their parent: from the last folder up, a folder
    // above one met again is marked before its parent is reached.
    for (std::size_t k = n; k-- > 1;)
        if (m_known[k] & kMetAgain) m_known[m_nodes[k].parent] |= kMetAgain;
    // Each folder's totals are complete when they are added to its parent's;
    // a folder left to a walk keeps its own counts.
    for (std::size_t k = n; k-- > 1;) {
        const uint32_t parent = m_nodes[k].parent;
        // With own counts of 1, 2 and 3 files in a chain of folders 0, 1 and 2, folder 1 first
        // becomes 5 and then folder 0 becomes 6. Going upwards in this way adds each subtree once.
        if ((m_known[k] & kMetAgain) || (m_known[parent] & kMetAgain)) continue;
        const FolderTotals child = Record(k);
        FolderTotals t = Record(parent);
        t.size += child.size;
        t.files += child.files;
        t.folders += child.folders;
        PutRecord(parent, t);
    }
    // Marked folders stay without kWhole, so Totals gives only their own counts until a walk keeps
    // theirs.
    for (std::size_t k = 0; k < n; ++k)
        if (!(m_known[k] & kMetAgain)) m_known[k] |= kWhole;
    m_scanTotals = true;
}

bool FolderTree::FindTotals(std::string_view path, FolderTotals& out) {
    const uint32_t k = Find(path);
    // Own counts alone do not suffice: the answer is false and out stays untouched.
    if (k == kNone || !(KnownOf(k) & kWhole)) return false;
    out = Totals(k);
    return true;
}

}  // namespace kelvane
