// The scan's reads kept for the listing, packed: a deep tree of small
// folders keeps a hundred thousand of them, where a read's own containers
// alone would cost more than its entries.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "engine/folder_listing.h"

namespace kelvane {
namespace {

// Where a read is in the blocks: block + 1 in the high half (0: no read),
// the offset in the low.
uint64_t PlaceOf(std::size_t block, std::size_t offset) {
    return (uint64_t(block + 1) << 32) | uint64_t(offset);
}

// The blocks reads are packed into; a read larger than a quarter of one
// gets a block of its own.
constexpr std::size_t kBlockBytes = std::size_t(64) << 10;

std::size_t LengthOfNumber(uint64_t v) {
    std::size_t n = 1;
    for (; v >= 0x80; v >>= 7) ++n;
    return n;
}

void PutNumber(std::string& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(char(uint8_t(v) | 0x80));
        v >>= 7;
    }
    out.push_back(char(v));
}

// The difference from the number before, small either way round.
void PutChange(std::string& out, uint64_t was, uint64_t now) {
    const uint64_t d = now - was;
    PutNumber(out, (d << 1) ^ (0 - (d >> 63)));
}

class Unpacker {
public:
    Unpacker(const char* at, std::size_t size) : m_at(at), m_end(at + size) {}
    uint64_t Number() {
        uint64_t v = 0;
        for (unsigned shift = 0; m_at < m_end && shift < 64; shift += 7) {
            const uint8_t b = uint8_t(*m_at++);
            v |= uint64_t(b & 0x7F) << shift;
            if (b < 0x80) return v;
        }
        throw std::logic_error("a kept read ends in a number");
    }
    uint64_t Change(uint64_t was) {
        const uint64_t z = Number();
        return was + ((z >> 1) ^ (0 - (z & 1)));
    }
    uint8_t Byte() {
        if (m_at == m_end) throw std::logic_error("a kept read ends early");
        return uint8_t(*m_at++);
    }
    std::string_view Name() {
        const void* zero = std::memchr(m_at, 0, std::size_t(m_end - m_at));
        if (!zero) throw std::logic_error("a kept read ends in a name");
        const std::string_view name(m_at, std::size_t(static_cast<const char*>(zero) - m_at));
        m_at += name.size() + 1;
        return name;
    }

private:
    const char* m_at;
    const char* m_end;
};

// The numbers of an entry's metadata, each packed as its change from the
// entry found before it.
constexpr std::size_t kNumbers = 10;
using Numbers = std::array<uint64_t, kNumbers>;
Numbers NumbersOf(const os::EntryStatus& s) {
    return {s.creationTime, s.lastAccessTime, s.lastWriteTime, s.size, s.allocatedBytes,
            s.device,       s.inode,          s.mode,          s.uid,  s.gid};
}

// What number n of an entry (now) is packed against: the same number of
// the entry before (was), but for the times of access and writing, which lie
// nearest the entry's own birth time, and the bytes allocated, nearest its
// size. Only numbers before n are read of now.
uint64_t Near(const Numbers& was, const Numbers& now, std::size_t n) {
    if (n == 1 || n == 2) return now[0];
    if (n == 4) return now[3];
    return was[n];
}

constexpr uint32_t kFound = 1;
constexpr unsigned kKindShift = 1;  // two bits
constexpr uint32_t kSymlink = 8, kLeadsNowhere = 16, kOwnerCanWrite = 32, kCompressed = 64,
                   kEncrypted = 128, kHoldsNoFolders = 256;

uint32_t FlagsOf(const os::EntryStatus& s) {
    return kFound | (uint32_t(s.kind) << kKindShift) | (s.isSymlink ? kSymlink : 0) |
           (s.linkLeadsNowhere ? kLeadsNowhere : 0) | (s.ownerCanWrite ? kOwnerCanWrite : 0) |
           (s.compressed ? kCompressed : 0) | (s.encrypted ? kEncrypted : 0) |
           (s.holdsNoFolders ? kHoldsNoFolders : 0);
}

os::EntryStatus StatusOf(uint32_t flags, const Numbers& n) {
    os::EntryStatus s;
    s.creationTime = n[0], s.lastAccessTime = n[1], s.lastWriteTime = n[2];
    s.size = n[3], s.allocatedBytes = n[4], s.device = n[5], s.inode = n[6];
    s.mode = uint32_t(n[7]), s.uid = uint32_t(n[8]), s.gid = uint32_t(n[9]);
    s.kind = os::EntryKind((flags >> kKindShift) & 3);
    s.isSymlink = flags & kSymlink;
    s.linkLeadsNowhere = flags & kLeadsNowhere;
    s.ownerCanWrite = flags & kOwnerCanWrite;
    s.compressed = flags & kCompressed;
    s.encrypted = flags & kEncrypted;
    s.holdsNoFolders = flags & kHoldsNoFolders;
    return s;
}

// A name's type byte: its NameType, or with one of these for "." and ".."
// (their names are not packed).
constexpr uint8_t kDot = 4, kDotDot = 8;

// read packed: the counts, the names with their types, then the entries;
// the first entry's numbers as changes from start.
void Pack(const KeptRead& read, const Numbers& start, std::string& out) {
    const os::FolderNames& names = read.names;
    const bool converted = names.Converted();
    out.clear();
    PutNumber(out, names.Count());
    PutNumber(out, read.statuses.size());
    const bool shortNames = names.HasShortNames();
    out.push_back(char(uint8_t(converted) | uint8_t(shortNames) << 1));
    std::size_t bytes = 0, convertedBytes = 0;
    for (std::size_t i = 0; i < names.Count(); ++i) {
        bytes += names.SystemName(i).size() + 1;
        if (converted) convertedBytes += names.Name(i).size() + 1;
    }
    PutNumber(out, bytes);
    if (converted) PutNumber(out, convertedBytes);
    for (std::size_t i = 0; i < names.Count(); ++i) {
        const std::string_view name = names.SystemName(i);
        const uint8_t dot = name == "." ? kDot : name == ".." ? kDotDot : 0;
        out.push_back(char(uint8_t(names.Type(i)) | dot));
        if (dot) continue;
        out.append(name).push_back('\0');
        if (converted) out.append(names.Name(i)).push_back('\0');
        if (shortNames) out.append(names.ShortName(i)).push_back('\0');
    }
    // start is read only for a read with an entry found.
    const Numbers* was = &start;
    Numbers now;
    for (std::size_t k = 0; k < read.statuses.size(); ++k) {
        if (!read.found[k]) {
            PutNumber(out, 0);
            continue;
        }
        PutNumber(out, FlagsOf(read.statuses[k]));
        const Numbers before = *was;
        now = NumbersOf(read.statuses[k]);
        for (std::size_t n = 0; n < kNumbers; ++n) PutChange(out, Near(before, now, n), now[n]);
        was = &now;
    }
}

KeptRead Unpack(const char* at, std::size_t size, const Numbers& start) {
    Unpacker in(at, size);
    KeptRead read;
    const std::size_t count = in.Number(), statuses = in.Number();
    const uint8_t flags = in.Byte();
    const bool converted = (flags & 1) != 0, shortNames = (flags & 2) != 0;
    const std::size_t bytes = in.Number();
    read.names.Reserve(count, bytes, converted ? in.Number() : 0);
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t type = in.Byte();
        const auto nameType = os::NameType(type & 3);
        if (type & (kDot | kDotDot)) {
            const std::string_view dot = type & kDot ? "." : "..";
            read.names.Append(dot, nameType, converted ? dot : std::string_view());
            continue;
        }
        const std::string_view name = in.Name();
        const std::string_view convertedName = converted ? in.Name() : std::string_view();
        read.names.Append(name, nameType, convertedName,
                          shortNames ? in.Name() : std::string_view());
    }
    read.statuses.resize(statuses);
    read.found.assign(statuses, 0);
    Numbers was = start;
    for (std::size_t k = 0; k < statuses; ++k) {
        const uint32_t flags = uint32_t(in.Number());
        if (!(flags & kFound)) continue;
        Numbers now{};
        for (std::size_t n = 0; n < kNumbers; ++n) now[n] = in.Change(Near(was, now, n));
        was = now;
        read.statuses[k] = StatusOf(flags, was);
        read.found[k] = 1;
    }
    return read;
}

}  // namespace

struct ScanReads::Block {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0, used = 0;
    std::size_t live = 0;  // reads in it not taken yet
};

ScanReads::ScanReads(std::size_t budgetBytes) : m_budget(budgetBytes) {}
ScanReads::~ScanReads() = default;

void ScanReads::SetStart(const KeptRead& read) {
    // The first entry of every read is packed as its change from the first
    // entry kept: their times and inodes lie close. Set before any read
    // with an entry is packed, and never again.
    if (m_startSet.load(std::memory_order_acquire)) return;
    const auto first = std::find(read.found.begin(), read.found.end(), 1);
    if (first == read.found.end()) return;
    const std::lock_guard<std::mutex> hold(m_mutex);
    if (m_startSet.load(std::memory_order_relaxed)) return;
    m_start = NumbersOf(read.statuses[std::size_t(first - read.found.begin())]);
    m_startSet.store(true, std::memory_order_release);
}

std::size_t ScanReads::PackedBytes(const KeptRead& read) {
    SetStart(read);
    std::string packed;
    Pack(read, m_start, packed);
    return LengthOfNumber(packed.size()) + packed.size();
}

bool ScanReads::Keep(std::size_t k, KeptRead& read) {
    // Packed on the scan's thread, its length first; only the copy into a
    // block is made under the lock.
    thread_local std::string packed, record;
    SetStart(read);
    Pack(read, m_start, packed);
    record.clear();
    PutNumber(record, packed.size());
    record += packed;
    const std::lock_guard<std::mutex> hold(m_mutex);
    // The index grows a part at a time; what it takes counts against the
    // budget.
    const std::size_t parts = k / kIndexPart + 1;
    const std::size_t indexBytes =
        parts > m_index.size() ? (parts - m_index.size()) * kIndexPart * sizeof(uint64_t) : 0;
    if (!indexBytes && m_index[k / kIndexPart][k % kIndexPart] != 0)
        return false;  // kept once already
    if (m_used + record.size() + indexBytes > m_budget) return false;
    while (m_index.size() < parts) m_index.push_back(std::make_unique<uint64_t[]>(kIndexPart));
    const bool own = record.size() > kBlockBytes / 4;
    if (own || m_current == SIZE_MAX ||
        m_blocks[m_current]->size - m_blocks[m_current]->used < record.size()) {
        auto block = std::make_unique<Block>();
        block->size = own ? record.size() : kBlockBytes;
        block->bytes = std::make_unique<char[]>(block->size);
        m_blocks.push_back(std::move(block));
        if (!own) m_current = m_blocks.size() - 1;
    }
    const std::size_t b = own ? m_blocks.size() - 1 : m_current;
    Block& block = *m_blocks[b];
    std::memcpy(block.bytes.get() + block.used, record.data(), record.size());
    m_index[k / kIndexPart][k % kIndexPart] = PlaceOf(b, block.used);
    block.used += record.size();
    ++block.live;
    m_used += record.size() + indexBytes;
    read = {};
    return true;
}

std::optional<KeptRead> ScanReads::Take(std::size_t k) {
    thread_local std::string packed;
    Numbers start;
    {
        const std::lock_guard<std::mutex> hold(m_mutex);
        start = m_start;
        if (k / kIndexPart >= m_index.size()) return std::nullopt;
        uint64_t& place = m_index[k / kIndexPart][k % kIndexPart];
        if (place == 0) return std::nullopt;
        const std::size_t b = std::size_t(place >> 32) - 1;
        Block& block = *m_blocks[b];
        const char* at = block.bytes.get() + uint32_t(place);
        Unpacker length(at, block.used - uint32_t(place));
        const std::size_t size = length.Number();
        at += LengthOfNumber(size);
        packed.assign(at, size);
        place = 0;
        // A block whose reads are all taken goes back (the one being filled
        // stays for the next).
        if (--block.live == 0 && b != m_current) block.bytes.reset();
    }
    return Unpack(packed.data(), packed.size(), start);
}

std::size_t ScanReads::BytesKept() const {
    const std::lock_guard<std::mutex> hold(m_mutex);
    return m_used;
}

}  // namespace kelvane
