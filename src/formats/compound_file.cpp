/*
 * Gives access to the storages and streams of a compound file by resolving sector chains to
 * offsets in a ByteSource. Open checks the header, gathers the FAT sector numbers and follows the
 * directory chain; Children and FindChild then walk the directory tree, and OpenStream turns an
 * entry into a list of sectors that CompoundStream::ReadAt reads from. FAT tables and the mini
 * stream are loaded at first need into members that const methods fill, so const calls share
 * changing state. A CompoundStream points back to its CompoundFile, which must outlive it and stay
 * where it is.
 */
#include "formats/compound_file.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "core/ascii.h"
#include "core/little_endian.h"
#include "text/utf16_text.h"

namespace kelvane::formats {
namespace {

constexpr uint32_t kMaxRegularSector = 0xFFFFFFFA;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSector = 0xFFFFFFFF;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::size_t kEntrySize = 128;

Error Damaged() { return FormatError("damaged compound file"); }

// Sectors already seen on a chain: a set while the chain is short, a bitmap
// of the whole file once it grows.
class Visited {
public:
    explicit Visited(uint32_t universe) : m_universe(universe) {}
    // Returns false when s was there before. The caller must have checked s against the universe,
    // because the bitmap is indexed without a check.
    bool Insert(uint32_t s) {
        if (m_bits.empty()) {
            if (m_small.size() < 1024) return m_small.insert(s).second;
            m_bits.assign(m_universe, false);
            for (uint32_t v : m_small) m_bits[v] = true;
            m_small.clear();
        }
        if (m_bits[s]) return false;
        m_bits[s] = true;
        return true;
    }

private:
    uint32_t m_universe;
    std::unordered_set<uint32_t> m_small;
    std::vector<bool> m_bits;
};

}  // namespace

bool CompoundFile::HasSignature(std::string_view firstBytes) {
    return firstBytes.size() >= 8 && std::memcmp(firstBytes.data(), kSignature, 8) == 0;
}

Result<CompoundFile> CompoundFile::Open(ByteSource& source) {
    unsigned char h[512];
    if (source.Size() < sizeof h) return Damaged();
    if (auto read = source.ReadAt(0, h, sizeof h); !read) return read.error();
    // 0xFFFE is the byte order mark for little endian, the order that the LoadLe helpers read.
    if (std::memcmp(h, kSignature, 8) != 0 || LoadLe16(h + 28) != 0xFFFE) return Damaged();

    CompoundFile cf(source);
    const uint16_t major = LoadLe16(h + 26);
    cf.m_sectorShift = LoadLe16(h + 30);
    cf.m_miniShift = LoadLe16(h + 32);
    // Sectors are 512 or 4096 bytes and mini sectors 64; the shifts and divisions in the other
    // methods rely on these values.
    if (cf.m_sectorShift != 9 && cf.m_sectorShift != 12) return Damaged();
    if (cf.m_miniShift != 6) return Damaged();
    cf.m_v3 = major != 4;
    const uint64_t sectorSize = uint64_t(1) << cf.m_sectorShift;
    if (source.Size() <= sectorSize) return Damaged();
    // A last sector cut short still counts; reads past the end fail anyway.
    const uint64_t sectors = (source.Size() - sectorSize + sectorSize - 1) / sectorSize;
    // The header occupies the first sector-sized block, so it is not counted: 2000 bytes in
    // sectors of 512 give (2000 - 512 + 511) / 512 = 3, the third cut short. The cap keeps sector
    // numbers within 32 bits and below the chain markers.
    cf.m_sectorCount = uint32_t(std::min<uint64_t>(sectors, uint64_t(kMaxRegularSector) + 1));
    cf.m_miniCutoff = LoadLe32(h + 56);
    cf.m_firstMiniFat = LoadLe32(h + 60);
    cf.m_miniFatSectors = LoadLe32(h + 64);

    // DIFAT: 109 entries in the header, then a chain of DIFAT sectors whose
    // last entry points to the next.
    const uint32_t fatSectors = std::min(LoadLe32(h + 44), cf.m_sectorCount);
    for (uint32_t i = 0; i < 109 && cf.m_difat.size() < fatSectors; ++i)
        cf.m_difat.push_back(LoadLe32(h + 76 + 4 * i));
    uint32_t difatSector = LoadLe32(h + 68);
    const uint32_t perDifat = uint32_t(sectorSize / 4) - 1;
    Visited seen(cf.m_sectorCount);
    std::vector<unsigned char> buf(sectorSize);
    // A link that is no sector of the file ends the loop without an error. The list is then
    // shorter than announced, and NextSector fails for sectors whose FAT part is not in it.
    while (cf.m_difat.size() < fatSectors && difatSector < cf.m_sectorCount) {
        // A sector met twice means a loop, which would fill the list with the same FAT sectors
        // again.
        if (!seen.Insert(difatSector)) return Damaged();
        if (auto read = cf.ReadSectorBytes(difatSector, 0, buf.data(), buf.size()); !read)
            return read.error();
        for (uint32_t i = 0; i < perDifat && cf.m_difat.size() < fatSectors; ++i)
            cf.m_difat.push_back(LoadLe32(buf.data() + 4 * i));
        difatSector = LoadLe32(buf.data() + 4 * perDifat);
    }

    // The header's directory chain is followed to its end marker, hence count 0. Such a chain may
    // come back empty, but entry 0, the root, has to exist.
    if (!cf.Chain(LoadLe32(h + 48), 0, cf.m_sectorCount, false, cf.m_directorySectors) ||
        cf.m_directorySectors.empty())
        return cf.Failure();
    if (!cf.ReadEntry(0, cf.m_root)) return cf.Failure();
    if (cf.m_root.type != CompoundObjectType::Root) return Damaged();
    return cf;
}

Result<void> CompoundFile::ReadSectorBytes(uint32_t sector, uint32_t offsetInSector, void* out,
                                           std::size_t length) const {
    if (sector >= m_sectorCount) return Damaged();
    const uint64_t sectorSize = uint64_t(1) << m_sectorShift;
    // Subtracting instead of adding offset and length keeps the check right for lengths near the
    // top of the range.
    if (offsetInSector > sectorSize || length > sectorSize - offsetInSector) return Damaged();
    // The added 1 skips the header block: with 512-byte sectors, sector 0 starts at byte 512.
    auto read =
        m_source->ReadAt(((uint64_t(sector) + 1) << m_sectorShift) + offsetInSector, out, length);
    // Callers such as NextSector and Chain pass on just a bool, so a system error is kept here for
    // Failure to return in place of "damaged".
    if (!read && read.error().kind == ErrorKind::System) m_systemError = read.error();
    return read;
}

Error CompoundFile::Failure() const { return m_systemError ? *m_systemError : Damaged(); }

// Looks up the link of a sector in the FAT. With 512-byte sectors a FAT sector holds 128 links, so
// sector 300 is slot 44 of FAT part 2. A part is cached once read; a failed read is not cached and
// is tried again.
bool CompoundFile::NextSector(uint32_t sector, uint32_t& next) const {
    const uint32_t perFat = 1u << (m_sectorShift - 2);
    const uint32_t fatIndex = sector / perFat;
    if (fatIndex >= m_difat.size()) return false;
    auto it = m_fatCache.find(fatIndex);
    if (it == m_fatCache.end()) {
        const uint32_t fatSector = m_difat[fatIndex];
        std::vector<unsigned char> raw(std::size_t(perFat) * 4);
        if (!ReadSectorBytes(fatSector, 0, raw.data(), raw.size())) return false;
        std::vector<uint32_t> table(perFat);
        for (uint32_t i = 0; i < perFat; ++i) table[i] = LoadLe32(raw.data() + 4 * i);
        it = m_fatCache.emplace(fatIndex, std::move(table)).first;
    }
    next = it->second[sector % perFat];
    return true;
}

bool CompoundFile::NextMiniSector(uint32_t sector, uint32_t& next) const {
    if (!LoadMiniStream() || sector >= m_miniFat.size()) return false;
    next = m_miniFat[sector];
    return true;
}

// With a count, collects exactly that many sectors and does not look at the link after the last
// one. With count 0, runs to an end or free marker and fails beyond limit sectors. On failure, out
// may hold the part collected so far.
bool CompoundFile::Chain(uint32_t start, uint64_t count, uint64_t limit, bool mini,
                         std::vector<uint32_t>& out) const {
    out.clear();
    uint32_t universe = m_sectorCount;
    if (mini) {
        if (!LoadMiniStream()) return false;
        // A mini sector needs both a mini FAT entry and room in the mini stream: 3 sectors of 512
        // bytes have room for 24 mini sectors, however long the mini FAT is.
        universe = uint32_t(std::min<uint64_t>(
            m_miniFat.size(),
            (uint64_t(m_miniStreamSectors.size()) << m_sectorShift) >> m_miniShift));
    }
    // Checked before the reserve, so that a damaged size cannot ask for more memory than the
    // file's sectors justify.
    if (count > universe) return false;
    if (count) out.reserve(count);
    Visited seen(universe);
    uint32_t s = start;
    for (;;) {
        if (count == 0 && (s == kEndOfChain || s == kFreeSector)) return true;
        if (s > kMaxRegularSector || s >= universe || !seen.Insert(s)) return false;
        out.push_back(s);
        if (count != 0 && out.size() == count) return true;
        if (count == 0 && out.size() > limit) return false;
        if (!(mini ? NextMiniSector(s, s) : NextSector(s, s))) return false;
    }
}

bool CompoundFile::LoadMiniStream() const {
    if (m_miniLoaded) return m_miniOk;
    // Set before the work, so a failed load is not repeated: m_miniOk becomes true only at the
    // end, and later calls return it. The Chain calls below pass mini as false and so do not come
    // back here.
    m_miniLoaded = true;
    const uint64_t sectorSize = uint64_t(1) << m_sectorShift;
    std::vector<uint32_t> fatSectors;
    if (m_miniFatSectors > 0 && m_firstMiniFat != kEndOfChain) {
        if (!Chain(m_firstMiniFat, std::min(m_miniFatSectors, m_sectorCount), 0, false, fatSectors))
            return false;
    }
    m_miniFat.reserve(fatSectors.size() * (sectorSize / 4));
    std::vector<unsigned char> raw(sectorSize);
    for (uint32_t s : fatSectors) {
        if (!ReadSectorBytes(s, 0, raw.data(), raw.size())) return false;
        for (uint64_t i = 0; i < sectorSize / 4; ++i)
            m_miniFat.push_back(LoadLe32(raw.data() + 4 * i));
    }
    // The root entry's size and start sector describe the mini stream, so m_root must have been
    // read first, as Open does.
    const uint64_t rootSectors = (m_root.size + sectorSize - 1) / sectorSize;
    if (rootSectors > m_sectorCount) return false;
    if (rootSectors > 0 && !Chain(m_root.startSector, rootSectors, 0, false, m_miniStreamSectors))
        return false;
    m_miniOk = true;
    return true;
}

// Entries are numbered through the directory chain: with 4 entries to a 512-byte sector, id 6 lies
// in the second directory sector at offset 256.
bool CompoundFile::ReadEntry(uint32_t id, CompoundEntry& out) const {
    const uint32_t perSector = uint32_t((uint64_t(1) << m_sectorShift) / kEntrySize);
    if (id / perSector >= m_directorySectors.size()) return false;
    unsigned char e[kEntrySize];
    if (!ReadSectorBytes(m_directorySectors[id / perSector],
                         uint32_t((id % perSector) * kEntrySize), e, sizeof e))
        return false;
    // The name field has 64 bytes; the clamp and the cleared low bit keep a damaged length inside
    // it and on whole UTF-16 units.
    const uint16_t nameBytes = std::min<uint16_t>(LoadLe16(e + 64), 64);
    out.id = id;
    out.name = text::Utf16LeToUtf8(std::span<const uint8_t>(e, nameBytes & ~1u));
    switch (e[66]) {
        case 1:
            out.type = CompoundObjectType::Storage;
            break;
        case 2:
            out.type = CompoundObjectType::Stream;
            break;
        case 5:
            out.type = CompoundObjectType::Root;
            break;
        default:
            out.type = CompoundObjectType::Unknown;
            break;
    }
    out.left = LoadLe32(e + 68);
    out.right = LoadLe32(e + 72);
    out.child = LoadLe32(e + 76);
    out.startSector = LoadLe32(e + 116);
    out.size = m_v3 ? LoadLe32(e + 120) : LoadLe64(e + 120);
    return true;
}

// Walks the sibling tree in order with a stack of its own, so a deep or degenerate tree cannot
// exhaust the call stack. Entries that cannot be read are left out along with what hangs below
// them, and no error is given.
std::vector<CompoundEntry> CompoundFile::Children(const CompoundEntry& storage) const {
    std::vector<CompoundEntry> out;
    if (storage.type != CompoundObjectType::Storage && storage.type != CompoundObjectType::Root)
        return out;
    const uint32_t perSector = uint32_t((uint64_t(1) << m_sectorShift) / kEntrySize);
    const uint64_t entries = uint64_t(m_directorySectors.size()) * perSector;
    struct Item {
        uint32_t id;
        bool visit;  // true: emit the entry, its left subtree is done
        CompoundEntry entry;
    };
    std::vector<Item> stack;
    std::unordered_set<uint32_t> seen;
    stack.push_back({storage.child, false, {}});
    while (!stack.empty()) {
        Item item = std::move(stack.back());
        stack.pop_back();
        if (item.visit) {
            out.push_back(std::move(item.entry));
            continue;
        }
        // Id 0 is the root, which cannot be a child of anything.
        if (item.id == kNoStream || item.id >= entries || item.id == 0) continue;
        if (!seen.insert(item.id).second) continue;  // a cycle in the tree
        CompoundEntry e;
        if (!ReadEntry(item.id, e) || e.type == CompoundObjectType::Unknown ||
            e.type == CompoundObjectType::Root)
            continue;
        const uint32_t left = e.left, right = e.right;
        // Pushed in reverse: the left subtree is popped first, then the entry itself, then the
        // right subtree.
        stack.push_back({right, false, {}});
        stack.push_back({item.id, true, std::move(e)});
        stack.push_back({left, false, {}});
    }
    return out;
}

std::optional<CompoundEntry> CompoundFile::FindChild(const CompoundEntry& storage,
                                                     std::string_view name) const {
    for (auto& e : Children(storage))
        if (EqualsIgnoringAsciiCase(e.name, name)) return e;
    return std::nullopt;
}

Result<CompoundStream> CompoundFile::OpenStream(const CompoundEntry& entry) const {
    if (entry.type != CompoundObjectType::Stream) return FormatError("not a stream");
    CompoundStream s;
    s.m_file = this;
    s.m_size = entry.size;
    // Streams below the cutoff lie in mini sectors, so their sector list indexes the mini stream
    // and not the file.
    s.m_mini = entry.size < m_miniCutoff;
    // Must come before Chain, where a count of 0 would mean following the chain to its end.
    if (entry.size == 0) return s;
    const uint64_t unit = uint64_t(1) << (s.m_mini ? m_miniShift : m_sectorShift);
    if (!s.m_mini && entry.size > m_source->Size()) return Damaged();
    // The size is rounded up to whole units: 100 bytes in mini sectors of 64 need (100 + 63) / 64
    // = 2.
    if (!Chain(entry.startSector, (entry.size + unit - 1) / unit, 0, s.m_mini, s.m_sectors))
        return Failure();
    return s;
}

// A range outside the stream is refused before anything is read, while a failure later on may
// leave out partly filled. Length 0 at the very end succeeds.
Result<void> CompoundStream::ReadAt(uint64_t offset, void* out, std::size_t length) const {
    if (!m_file || offset > m_size || length > m_size - offset)
        return FormatError("read outside the stream");
    const CompoundFile& f = *m_file;
    auto* p = static_cast<unsigned char*>(out);
    const uint32_t shift = m_mini ? f.m_miniShift : f.m_sectorShift;
    const uint64_t unit = uint64_t(1) << shift;
    while (length > 0) {
        const uint64_t index = offset >> shift;
        const uint32_t within = uint32_t(offset & (unit - 1));
        // A chunk stops at the unit's edge, since the next unit of the stream may lie elsewhere in
        // the file.
        const std::size_t chunk = std::size_t(std::min<uint64_t>(length, unit - within));
        if (index >= m_sectors.size()) return Damaged();
        Result<void> read;
        if (m_mini) {
            // Two steps: mini sector 10 with 5 bytes within is byte 645 of the mini stream, which
            // is offset 133 of its second 512-byte sector. A mini sector never straddles two
            // sectors, so one read is enough.
            const uint64_t at = (uint64_t(m_sectors[index]) << f.m_miniShift) + within;
            const uint64_t big = at >> f.m_sectorShift;
            if (big >= f.m_miniStreamSectors.size()) return Damaged();
            read =
                f.ReadSectorBytes(f.m_miniStreamSectors[big],
                                  uint32_t(at & ((uint64_t(1) << f.m_sectorShift) - 1)), p, chunk);
        } else {
            read = f.ReadSectorBytes(m_sectors[index], within, p, chunk);
        }
        if (!read) return read;
        p += chunk;
        offset += chunk;
        length -= chunk;
    }
    return {};
}

Result<std::string> CompoundStream::ReadAll(std::size_t maxBytes) const {
    // Checked before the string is allocated, because the size comes from the file.
    if (m_size > maxBytes) return LimitError("stream too large");
    std::string out(std::size_t(m_size), '\0');
    if (auto read = ReadAt(0, out.data(), out.size()); !read) return read.error();
    return out;
}

}  // namespace kelvane::formats
