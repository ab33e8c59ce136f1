/*
 * Extracts the version resource from a PE image and answers path queries on the resulting block.
 * ReadVersionBlock has PeImage load the headers, lets FindVersionBlock walk the resource
 * directory, and returns a copy of the block, after which the source is no longer needed. The
 * Query functions work on those bytes alone: QueryVersionValue parses the root node and descends
 * one child per path component, and the other queries interpret what it finds. A node's end is cut
 * to its parent's, which keeps the walk inside the block.
 */
#include "formats/pe_version.h"

#include "core/ascii.h"
#include "core/little_endian.h"
#include "text/utf16_text.h"

namespace kelvane::formats {
namespace {

Error NoVersion() { return FormatError("no version resource"); }
Error NotPe() { return FormatError("not a PE image"); }

constexpr uint32_t kRtVersion = 16;
constexpr uint32_t kVsVersionInfoId = 1;
// In an entry's name field this marks a string offset instead of an id, in its target field a
// subdirectory instead of a data entry. It must be cleared before the rest serves as an offset.
constexpr uint32_t kHighBit = 0x80000000u;
// The loader's limit for the section table.
constexpr uint32_t kMaxSections = 0xFFFF;

struct Section {
    uint32_t virtualAddress;
    uint32_t virtualSize;
    uint32_t rawSize;
    uint32_t rawPointer;
};

// Turns resource offsets and RVAs into file reads. LoadHeaders must succeed before the other reads
// mean anything, and the source, held by reference, must outlive the image.
class PeImage {
public:
    explicit PeImage(ByteSource& source) : m_src(source) {}

    // False means that the bytes are no usable PE image or that a read failed. An image without a
    // resource directory still gives true, with the resource fields left at zero, so the caller
    // can tell a missing version from a wrong format.
    bool LoadHeaders() {
        uint8_t dos[64];
        if (!Read(0, dos, sizeof dos)) return false;
        if (dos[0] != 'M' || dos[1] != 'Z') return false;
        const uint64_t peOffset = LoadLe32(dos + 0x3C);
        uint8_t coff[24];
        if (!Read(peOffset, coff, sizeof coff)) return false;
        if (coff[0] != 'P' || coff[1] != 'E' || coff[2] != 0 || coff[3] != 0) return false;
        const uint32_t sectionCount = LoadLe16(coff + 6);
        const uint32_t optionalSize = LoadLe16(coff + 20);

        std::vector<uint8_t> opt;
        if (!ReadVector(peOffset + 24, optionalSize, opt)) return false;
        if (opt.size() < 2) return false;
        const uint16_t magic = LoadLe16(opt.data());
        // SizeOfHeaders sits at 60 in both formats. PE32+ has wider fields before the directory
        // count, which moves the count and the directories 16 bytes further on.
        std::size_t countAt, dirsAt, headersSizeAt = 60;
        if (magic == 0x10B) {
            countAt = 92;
            dirsAt = 96;
        } else if (magic == 0x20B) {
            countAt = 108;
            dirsAt = 112;
        } else {
            return false;
        }
        if (opt.size() >= headersSizeAt + 4) m_headersSize = LoadLe32(opt.data() + headersSizeAt);
        // Resource table: data directory 2.
        if (opt.size() < countAt + 4 || LoadLe32(opt.data() + countAt) < 3) return true;
        if (opt.size() < dirsAt + 3 * 8) return true;
        m_resourceRva = LoadLe32(opt.data() + dirsAt + 16);
        m_resourceSize = LoadLe32(opt.data() + dirsAt + 20);

        if (sectionCount > kMaxSections) return false;
        std::vector<uint8_t> table;
        if (!ReadVector(peOffset + 24 + optionalSize, std::size_t{sectionCount} * 40, table))
            return false;
        m_sections.reserve(sectionCount);
        for (uint32_t i = 0; i < sectionCount; ++i) {
            const uint8_t* s = table.data() + std::size_t{i} * 40;
            m_sections.push_back(
                {LoadLe32(s + 12), LoadLe32(s + 8), LoadLe32(s + 16), LoadLe32(s + 20)});
        }
        return true;
    }

    // A failed read of the file itself, kept so that the caller reports the
    // system's error rather than a damaged image.
    const std::optional<Error>& SystemError() const { return m_systemError; }

    bool HasResources() const { return m_resourceRva != 0 && m_resourceSize != 0; }

    // File offset of n bytes at rva, when they all lie in the file's data of
    // one section (or in the headers).
    std::optional<uint64_t> RvaToOffset(uint64_t rva, uint64_t n) const {
        // The first section that covers rva decides; later ones are not tried. With virtualAddress
        // 0x1000, rawSize 0x200 and rawPointer 0x400, 16 bytes at 0x1010 give delta 0x10 and file
        // offset 0x410, while 16 bytes at 0x11F8 would end at 0x208 and are refused.
        for (const Section& s : m_sections) {
            const uint64_t start = s.virtualAddress;
            const uint64_t span = s.virtualSize > s.rawSize ? s.virtualSize : s.rawSize;
            if (rva < start || rva - start >= span) continue;
            const uint64_t delta = rva - start;
            if (delta + n > s.rawSize) return std::nullopt;  // not backed by file data
            return uint64_t{s.rawPointer} + delta;
        }
        // Headers are mapped unchanged at the image base, so there an RVA equals its file offset.
        if (rva + n <= m_headersSize) return rva;
        return std::nullopt;
    }

    bool ReadRva(uint64_t rva, void* dst, std::size_t n) const {
        auto offset = RvaToOffset(rva, n);
        return offset && Read(*offset, dst, n);
    }

    // An offset inside the resource directory, as an RVA.
    bool ReadResource(uint32_t offset, void* dst, std::size_t n) const {
        if (uint64_t{offset} + n > m_resourceSize) return false;
        return ReadRva(uint64_t{m_resourceRva} + offset, dst, n);
    }

    struct DirEntry {
        uint32_t name;    // id, or a string offset with the high bit
        uint32_t target;  // subdirectory with the high bit, else a data entry
    };

    // The entries of the directory at offset.
    bool ReadDirectory(uint32_t offset, std::vector<DirEntry>& out) const {
        // The header ends with two counts, named entries at 12 and id entries at 14, and the
        // 8-byte entries of both kinds follow as one run. Their total size is checked before
        // memory is taken for it.
        uint8_t head[16];
        if (!ReadResource(offset, head, sizeof head)) return false;
        const std::size_t count = std::size_t{LoadLe16(head + 12)} + LoadLe16(head + 14);
        const uint64_t bytes = uint64_t{count} * 8;
        if (uint64_t{offset} + 16 + bytes > m_resourceSize) return false;
        std::vector<uint8_t> raw(static_cast<std::size_t>(bytes));
        if (count && !ReadResource(offset + 16, raw.data(), raw.size())) return false;
        out.clear();
        out.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            out.push_back({LoadLe32(raw.data() + 8 * i), LoadLe32(raw.data() + 8 * i + 4)});
        return true;
    }

    uint32_t ResourceRva() const { return m_resourceRva; }

private:
    // Notes system errors in passing, which is why m_systemError is mutable: the const reads go
    // through here. A later successful read does not clear the note.
    bool Keep(Result<void> read) const {
        if (!read && read.error().kind == ErrorKind::System) m_systemError = read.error();
        return read.ok();
    }
    bool Read(uint64_t offset, void* dst, std::size_t n) const {
        return Keep(m_src.ReadAt(offset, dst, n));
    }
    bool ReadVector(uint64_t offset, std::size_t n, std::vector<uint8_t>& out) const {
        return Keep(m_src.ReadVector(offset, n, out));
    }

    ByteSource& m_src;
    mutable std::optional<Error> m_systemError;
    std::vector<Section> m_sections;
    uint32_t m_resourceRva = 0;
    uint32_t m_resourceSize = 0;
    uint32_t m_headersSize = 0;
};

// The result points into entries and is valid until that vector changes.
const PeImage::DirEntry* FindId(const std::vector<PeImage::DirEntry>& entries, uint32_t id) {
    for (const auto& e : entries)
        if (!(e.name & kHighBit) && e.name == id) return &e;
    return nullptr;
}

// Which language of the version resource the loader takes on a Japanese
// system: neutral, the user's language, English (U.S.), else the first.
const PeImage::DirEntry* PickLanguage(const std::vector<PeImage::DirEntry>& entries) {
    for (uint32_t lang : {0x0000u, 0x0411u, 0x0409u})
        if (const auto* e = FindId(entries, lang)) return e;
    return entries.empty() ? nullptr : &entries.front();
}

// Rounds up to a multiple of 4: 38 becomes 40, 40 stays. Node offsets count from the start of the
// block, so alignment is relative to that start.
std::size_t Align4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// One node of the version tree: [begin, end) inside the block.
struct Node {
    std::size_t begin = 0;
    std::size_t end = 0;
    uint16_t valueLength = 0;
    bool isText = false;
    std::size_t keyBegin = 0;  // UTF-16 key, keyUnits code units
    std::size_t keyUnits = 0;
    std::size_t valueBegin = 0;
    std::size_t valueEnd = 0;  // clamped to the node
    std::size_t childrenBegin = 0;
};

// Reads three 16-bit words (node length, value length, type) and the key, then derives the rest.
// For a root keyed VS_VERSION_INFO the 15 units span 6 to 36, the NUL ends at 38, the value begins
// at 40, and a 52-byte value puts the children at 92. limit must not exceed the block's size, as
// reads are checked against it alone.
std::optional<Node> ParseNode(std::span<const uint8_t> block, std::size_t at, std::size_t limit) {
    if (at > limit || limit - at < 6) return std::nullopt;
    const uint8_t* p = block.data() + at;
    const uint16_t length = LoadLe16(p);
    if (length < 6) return std::nullopt;
    Node n;
    n.begin = at;
    // A length that runs past the parent is cut to it rather than refused:
    // older tools wrote inexact lengths and the values are still there.
    n.end = length > limit - at ? limit : at + length;
    n.valueLength = LoadLe16(p + 2);
    n.isText = LoadLe16(p + 4) == 1;
    n.keyBegin = at + 6;
    std::size_t pos = n.keyBegin;
    for (;;) {
        if (pos + 2 > n.end) return std::nullopt;  // key without its NUL
        if (LoadLe16(block.data() + pos) == 0) break;
        pos += 2;
    }
    n.keyUnits = (pos - n.keyBegin) / 2;
    n.valueBegin = Align4(pos + 2);
    const std::size_t valueBytes = n.isText ? std::size_t{n.valueLength} * 2 : n.valueLength;
    const std::size_t valueEnd = n.valueBegin + valueBytes;
    n.valueEnd = valueEnd < n.end ? valueEnd : n.end;
    // Alignment can step past a node that ends right after its key; the value is then empty and
    // starts at the node's end.
    if (n.valueBegin > n.end) n.valueBegin = n.valueEnd = n.end;
    // Taken from the declared end of the value, not the clamped one. If that lies past the node,
    // FindChild's loop ends before its first step.
    n.childrenBegin = Align4(valueEnd);
    return n;
}

// Whether the UTF-16 key at `at` (inside [at, end)) is name followed by its
// NUL, letters regardless of case.
bool KeyAt(std::span<const uint8_t> block, std::size_t at, std::size_t end, std::string_view name) {
    if (end < at || (end - at) / 2 < name.size() + 1) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned u = LoadLe16(block.data() + at + 2 * i);
        const unsigned c = static_cast<unsigned char>(name[i]);
        if (u == c) continue;
        if (u >= 0x80 || c >= 0x80 || AsciiToLower(char(u)) != AsciiToLower(char(c))) return false;
    }
    // Without the NUL test, Company would match a key CompanyName.
    return LoadLe16(block.data() + at + 2 * name.size()) == 0;
}

std::optional<Node> FindChild(std::span<const uint8_t> block, const Node& parent,
                              std::string_view name) {
    std::size_t at = parent.childrenBegin;
    while (at < parent.end && parent.end - at >= 6) {
        const std::size_t length = LoadLe16(block.data() + at);
        if (length < 6) return std::nullopt;
        const std::size_t end = length > parent.end - at ? parent.end : at + length;
        // Only the child that matches is parsed whole.
        if (KeyAt(block, at + 6, end, name)) return ParseNode(block, at, parent.end);
        // Lengths are at least 6, so every step moves forward.
        at = Align4(end);
    }
    return std::nullopt;
}

}  // namespace

namespace {

// Descends type, name and language. Directory and entry offsets count from the start of the
// resource directory, whereas the address in the final data entry is an RVA of the image, hence
// ReadResource for the entry and ReadRva for the block.
std::optional<std::vector<uint8_t>> FindVersionBlock(const PeImage& image) {
    if (!image.HasResources()) return std::nullopt;

    // Separate vectors, because type and name point into theirs while the next level is being
    // read.
    std::vector<PeImage::DirEntry> types, names, langs;
    if (!image.ReadDirectory(0, types)) return std::nullopt;
    const auto* type = FindId(types, kRtVersion);
    if (!type || !(type->target & kHighBit)) return std::nullopt;
    if (!image.ReadDirectory(type->target & ~kHighBit, names) || names.empty()) return std::nullopt;
    const auto* name = FindId(names, kVsVersionInfoId);
    if (!name) name = &names.front();

    // A name entry may lead straight to the data; the language level is then skipped.
    uint32_t dataEntry = name->target;
    if (dataEntry & kHighBit) {
        if (!image.ReadDirectory(dataEntry & ~kHighBit, langs)) return std::nullopt;
        const auto* lang = PickLanguage(langs);
        if (!lang || (lang->target & kHighBit)) return std::nullopt;  // no fourth level
        dataEntry = lang->target;
    }
    uint8_t entry[16];
    if (!image.ReadResource(dataEntry, entry, sizeof entry)) return std::nullopt;
    const uint32_t dataRva = LoadLe32(entry);
    uint32_t size = LoadLe32(entry + 4);
    if (size == 0) return std::nullopt;
    if (size > kMaxVersionBlock) size = kMaxVersionBlock;
    std::vector<uint8_t> block(size);
    if (!image.ReadRva(dataRva, block.data(), block.size())) return std::nullopt;
    return block;
}

}  // namespace

Result<std::vector<uint8_t>> ReadVersionBlock(ByteSource& source) {
    PeImage image(source);
    const bool isPe = image.LoadHeaders();
    auto block = isPe ? FindVersionBlock(image) : std::nullopt;
    // The system error goes first: a failed read also leaves isPe false or block empty, and would
    // otherwise be reported as a format problem.
    if (image.SystemError()) return *image.SystemError();
    if (!isPe) return NotPe();
    if (!block) return NoVersion();
    return std::move(*block);
}

// The bytes in the result are a view of block, which must outlive it. An empty path yields the
// root like a lone backslash; repeated and trailing backslashes are skipped. In
// \VarFileInfo\Translation the first component runs from 1 up to 12, the second from 13 to the
// end.
std::optional<VersionValue> QueryVersionValue(std::span<const uint8_t> block,
                                              std::string_view subBlock) {
    auto node = ParseNode(block, 0, block.size());
    if (!node) return std::nullopt;
    std::size_t pos = 0;
    while (pos < subBlock.size()) {
        while (pos < subBlock.size() && subBlock[pos] == '\\') ++pos;
        if (pos >= subBlock.size()) break;
        std::size_t end = subBlock.find('\\', pos);
        if (end == std::string_view::npos) end = subBlock.size();
        node = FindChild(block, *node, subBlock.substr(pos, end - pos));
        if (!node) return std::nullopt;
        pos = end;
    }
    VersionValue v;
    v.bytes = block.subspan(node->valueBegin, node->valueEnd - node->valueBegin);
    v.length = node->valueLength;
    v.isText = node->isText;
    return v;
}

std::optional<std::string> QueryVersionString(std::span<const uint8_t> block,
                                              std::string_view subBlock) {
    auto v = QueryVersionValue(block, subBlock);
    if (!v) return std::nullopt;
    // The reported length counts characters of a text value; a value marked
    // binary is taken as its bytes. text::Utf16LeToUtf8 stops at the first NUL.
    std::size_t bytes = v->isText ? std::size_t{v->length} * 2 : v->length;
    if (bytes > v->bytes.size()) bytes = v->bytes.size();
    return text::Utf16LeToUtf8(v->bytes.first(bytes));
}

std::optional<std::vector<uint32_t>> QueryTranslations(std::span<const uint8_t> block) {
    auto v = QueryVersionValue(block, "\\VarFileInfo\\Translation");
    if (!v) return std::nullopt;
    std::size_t bytes = v->isText ? std::size_t{v->length} * 2 : v->length;
    if (bytes > v->bytes.size()) bytes = v->bytes.size();
    std::vector<uint32_t> out;
    // An incomplete last entry is dropped: 10 bytes give two entries. The bytes 11 04 B0 04 load
    // as 0x04B00411, with language 0x0411 in the low half.
    for (std::size_t i = 0; i + 4 <= bytes; i += 4) out.push_back(LoadLe32(v->bytes.data() + i));
    return out;
}

std::optional<FixedFileInfo> QueryFixedFileInfo(std::span<const uint8_t> block) {
    auto v = QueryVersionValue(block, "\\");
    // Both tests count: bytes shows what is present, length what was declared. A value marked as
    // text with length 26 may span 52 bytes and is still refused.
    if (!v || v->bytes.size() < kFixedFileInfoSize || v->length < kFixedFileInfoSize)
        return std::nullopt;
    const uint8_t* p = v->bytes.data();
    FixedFileInfo f;
    // Kept in the record's own order, for the loop takes field i from offset 4 * i; 13 fields of 4
    // bytes make the 52 of kFixedFileInfoSize.
    uint32_t* fields[] = {&f.signature,     &f.strucVersion,     &f.fileVersionMS,
                          &f.fileVersionLS, &f.productVersionMS, &f.productVersionLS,
                          &f.fileFlagsMask, &f.fileFlags,        &f.fileOS,
                          &f.fileType,      &f.fileSubtype,      &f.fileDateMS,
                          &f.fileDateLS};
    for (std::size_t i = 0; i < 13; ++i) *fields[i] = LoadLe32(p + 4 * i);
    return f;
}

}  // namespace kelvane::formats
