/*
 * Holds a folder's entries as fixed-size records whose names lie apart in shared blocks, and
 * converts Unix times to the 1601-based count. A name is stored first and its record then keeps
 * the packed place, so records can be moved or dropped without touching name bytes. Metadata can
 * follow later by index, or come along at once when a whole entry is added. Identities sit in an
 * optional parallel vector that must stay as long as the records and in the same order, so what
 * appends, reorders or cuts one does the same to the other.
 */
#include "os/entry_list.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "core/permute.h"

namespace kelvane::os {

namespace {

constexpr std::size_t kFirstBlock = 256;
constexpr std::size_t kLastBlock = std::numeric_limits<uint16_t>::max();  // places fit 16 bits
constexpr std::size_t kMaxBlocks = std::size_t(1) << 16;

}  // namespace

void EntryList::Clear() {
    // Swapping with an empty vector releases the capacity, which clear() would keep.
    std::vector<Record>().swap(m_records);
    std::vector<std::unique_ptr<char[]>>().swap(m_blocks);
    std::vector<std::optional<FileIdentity>>().swap(m_identities);
    m_keepIdentities = false;
    m_blockSize = m_blockUsed = 0;
}

void EntryList::KeepIdentities() {
    m_keepIdentities = true;
    m_identities.reserve(m_records.capacity());
    // Entries added earlier get an empty identity, so both vectors share their indexes.
    m_identities.resize(m_records.size());
}

uint32_t EntryList::StoreName(std::string_view name, std::string_view shortName) {
    const std::size_t bytes = name.size() + shortName.size();
    if (bytes > kLastBlock) throw std::length_error("a name too long to list");
    // A name never spans two blocks: when it does not fit, the rest of the last block stays
    // unused.
    if (m_blocks.empty() || m_blockUsed + bytes > m_blockSize) {
        if (m_blocks.size() == kMaxBlocks) throw std::length_error("too many names in one folder");
        // Sizes run 256, 512, 1024 and so on up to 65535; a first name of 300 bytes gets a block
        // of 300, and the next block then has 600.
        const std::size_t size = std::min(std::max(2 * m_blockSize, kFirstBlock), kLastBlock);
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(std::max(size, bytes)));
        m_blockSize = std::max(size, bytes);
        m_blockUsed = 0;
    }
    char* at = m_blocks.back().get() + m_blockUsed;
    std::memcpy(at, name.data(), name.size());
    if (!shortName.empty()) std::memcpy(at + name.size(), shortName.data(), shortName.size());
    // Block 1 at place 20 packs to 65556, which Name() splits again with >> 16 and & 0xFFFF.
    const auto place = uint32_t((m_blocks.size() - 1) << 16 | m_blockUsed);
    m_blockUsed += bytes;
    return place;
}

void EntryList::AddName(std::string_view name, std::string_view shortName) {
    // An 8.3 name is at most 12 characters; one longer is none.
    if (shortName.size() > UINT8_MAX) shortName = {};
    Record r{};
    // Stored before the record is appended: if this throws, the list has no entry without a name.
    r.nameOffset = StoreName(name, shortName);
    r.nameLength = uint16_t(name.size());
    r.shortNameLength = uint8_t(shortName.size());
    m_records.push_back(r);
    if (m_keepIdentities) m_identities.emplace_back();
}

void EntryList::SetMetadata(std::size_t i, const DirEntry& entry) {
    Record& r = m_records[i];
    r.creationTime = entry.creationTime;
    r.lastAccessTime = entry.lastAccessTime;
    r.lastWriteTime = entry.lastWriteTime;
    r.size = entry.Size();
    r.allocatedBytes = entry.allocatedBytes;
    r.mode = entry.mode;
    r.uid = entry.uid;
    r.gid = entry.gid;
    r.attributes = entry.attributes;
    r.flags = entry.isSymlink ? kSymlink : 0;
    if (m_keepIdentities) m_identities[i] = entry.identity;
}

void EntryList::Add(const DirEntry& entry) {
    // Must come before AddName, which adds the identity slot that SetMetadata then fills.
    if (entry.identity && !m_keepIdentities) KeepIdentities();
    AddName(entry.name, entry.shortName);
    SetMetadata(m_records.size() - 1, entry);
}

void EntryList::AppendOne(const EntryList& other, std::size_t i) {
    Record r = other.m_records[i];
    // The copied offset points into other's blocks, so the name is copied into this list's own;
    // the lengths in the record stay valid.
    r.nameOffset = StoreName(other.Name(i), other.ShortName(i));
    m_records.push_back(r);
    if (m_keepIdentities)
        m_identities.push_back(other.m_keepIdentities ? other.m_identities[i] : std::nullopt);
}

void EntryList::Append(const EntryList& other) {
    if (other.m_keepIdentities && !m_keepIdentities) KeepIdentities();
    m_records.reserve(m_records.size() + other.m_records.size());
    for (std::size_t i = 0; i < other.Count(); ++i) AppendOne(other, i);
}

void EntryList::AppendSelected(const EntryList& other, const std::vector<uint32_t>& order) {
    if (other.m_keepIdentities && !m_keepIdentities) KeepIdentities();
    m_records.reserve(m_records.size() + order.size());
    for (const uint32_t i : order) AppendOne(other, i);
}

void EntryList::Get(std::size_t i, DirEntry& out) const {
    const Record& r = m_records[i];
    out.attributes = r.attributes;
    out.creationTime = r.creationTime;
    out.lastAccessTime = r.lastAccessTime;
    out.lastWriteTime = r.lastWriteTime;
    // A size of 5 GiB (0x140000000) splits into high 1 and low 0x40000000.
    out.sizeHigh = uint32_t(r.size >> 32);
    out.sizeLow = uint32_t(r.size);
    out.name.assign(Name(i));
    out.shortName.assign(ShortName(i));
    // Cleared because out may still hold the values of an earlier entry.
    out.device = 0;
    out.inode = 0;
    out.mode = r.mode;
    out.uid = r.uid;
    out.gid = r.gid;
    out.allocatedBytes = r.allocatedBytes;
    out.isSymlink = (r.flags & kSymlink) != 0;
    out.identity = m_keepIdentities ? m_identities[i] : std::nullopt;
}

DirEntry EntryList::At(std::size_t i) const {
    DirEntry e;
    Get(i, e);
    return e;
}

// With first 2, order {2, 0, 1} and keep 2, entries A, B, C from index 2 on become C, A, and the
// list ends with 4 entries. The name bytes of dropped entries stay in their blocks until Clear.
void EntryList::Arrange(std::size_t first, std::vector<uint32_t>& order, std::size_t keep) {
    if (m_keepIdentities) {
        std::vector<uint32_t> again = order;  // used up by the first
        PermuteInPlace(m_identities.begin() + std::ptrdiff_t(first), again);
        m_identities.resize(first + keep);
    }
    PermuteInPlace(m_records.begin() + std::ptrdiff_t(first), order);
    m_records.resize(first + keep);
}

uint64_t UnixToFileTime(int64_t seconds, uint32_t nanoseconds) {
    constexpr int64_t kSecondsFrom1601To1970 = 11644473600LL;
    constexpr uint64_t kUnitsPerSecond = 10000000;
    if (seconds < -kSecondsFrom1601To1970) return 0;
    // Past the year 60056 the count no longer fits: unknown, like a stamp
    // before 1601, never a wrapped-round date.
    const uint64_t units = nanoseconds / 100;
    // Tested before the addition below, which could otherwise overflow a signed integer.
    if (seconds > INT64_MAX - kSecondsFrom1601To1970) return 0;
    const uint64_t since1601 = uint64_t(seconds + kSecondsFrom1601To1970);
    // The limit is divided rather than the product tested, since the product itself could wrap
    // round.
    if (since1601 > (UINT64_MAX - units) / kUnitsPerSecond) return 0;
    // For 1 second and 250 nanoseconds, units is 2 and the result 116444736010000002.
    return since1601 * kUnitsPerSecond + units;
}

}  // namespace kelvane::os
