/*
 * Finds the end record in an archive's tail, loads the central directory into memory and turns it
 * into a map from normalised names to sizes, offsets and checksums; member data stays in the
 * source until it is asked for. Open has to come first, as it builds the map that Contains and
 * Read look in. Read takes sizes from that map and uses the local header only to find where the
 * data begins. Sizes are tested before buffers are made from them, and a failed test ends in an
 * error, not in partial contents.
 */
#include "formats/zip_archive.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/ascii.h"
#include "core/little_endian.h"

namespace kelvane::formats {
namespace {

constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr uint32_t kCentralHeader = 0x02014b50;
constexpr uint32_t kEndOfDirectory = 0x06054b50;
constexpr uint32_t kZip64Locator = 0x07064b50;
constexpr uint32_t kZip64End = 0x06064b50;
constexpr uint64_t kMaxDirectoryBytes = 64u << 20;
// Deflate cannot expand data by more than about 1032 to 1.
constexpr uint64_t kMaxDeflateRatio = 1032;

Error Damaged() { return FormatError("damaged zip archive"); }

Result<void> ReadString(ByteSource& source, uint64_t offset, uint64_t length, std::string& out) {
    // Compares length with the room after offset instead of adding the two, as a sum of 64-bit
    // values from the archive could wrap. In a source of 100 bytes, offset 90 allows a length of
    // 10 but not 11. The test comes before the resize, so a false length cannot claim more memory
    // than the source has bytes.
    if (offset > source.Size() || length > source.Size() - offset) return Damaged();
    out.resize(std::size_t(length));
    if (length == 0) return {};
    return source.ReadAt(offset, out.data(), out.size());
}

struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

}  // namespace

bool ZipArchive::HasSignature(std::string_view firstBytes) {
    return firstBytes.size() >= 4 && LoadLe32(firstBytes.data()) == kLocalHeader;
}

// "/Word/A.xml" and "word/a.xml" both become "word/a.xml"; only one leading slash is dropped. Open
// stores members under this form, so each lookup must use it too.
std::string ZipArchive::Key(std::string_view name) {
    if (!name.empty() && name.front() == '/') name.remove_prefix(1);
    return AsciiToLower(name);
}

Result<ZipArchive> ZipArchive::Open(ByteSource& source) {
    const uint64_t size = source.Size();
    if (size < 22) return Damaged();
    // The fixed part of the end record is 22 bytes and its comment length a 16-bit field, so the
    // record starts within the last 65,557 bytes.
    const uint64_t tailSize = std::min<uint64_t>(size, 0xFFFF + 22);
    std::string tail;
    if (auto read = ReadString(source, size - tailSize, tailSize, tail); !read) return read.error();
    // The end record is the last signature whose comment fits the file.
    std::size_t end = std::string::npos;
    // Goes down from the last place where 22 bytes fit. For a 22-byte tail, i starts at 1 and the
    // body runs once, with 0.
    for (std::size_t i = tail.size() - 22 + 1; i-- > 0;) {
        if (LoadLe32(tail.data() + i) == kEndOfDirectory &&
            i + 22 + LoadLe16(tail.data() + i + 20) <= tail.size()) {
            end = i;
            break;
        }
    }
    if (end == std::string::npos) return Damaged();
    const char* e = tail.data() + end;
    uint64_t entries = LoadLe16(e + 10);
    uint64_t dirSize = LoadLe32(e + 12);
    uint64_t dirOffset = LoadLe32(e + 16);
    if (entries == 0xFFFF || dirSize == 0xFFFFFFFF || dirOffset == 0xFFFFFFFF) {
        // end counts from the start of the tail; this makes it a file offset. The Zip64 locator is
        // the 20 bytes right before the end record, and holds the offset of the Zip64 end record
        // at byte 8.
        const uint64_t endAt = size - tailSize + end;
        unsigned char loc[20], rec[56];
        if (endAt < 20) return Damaged();
        if (auto read = source.ReadAt(endAt - 20, loc, sizeof loc); !read) return read.error();
        if (LoadLe32(loc) != kZip64Locator) return Damaged();
        if (auto read = source.ReadAt(LoadLe64(loc + 8), rec, sizeof rec); !read)
            return read.error();
        if (LoadLe32(rec) != kZip64End) return Damaged();
        entries = LoadLe64(rec + 32);
        dirSize = LoadLe64(rec + 40);
        dirOffset = LoadLe64(rec + 48);
    }
    // An entry takes at least 46 bytes, so a directory of 460 bytes cannot hold more than 10.
    if (dirSize > kMaxDirectoryBytes || entries > dirSize / 46) return Damaged();
    std::string dir;
    if (auto read = ReadString(source, dirOffset, dirSize, dir); !read) return read.error();

    ZipArchive zip(source);
    std::size_t at = 0;
    for (uint64_t i = 0; i < entries; ++i) {
        // The check of the variable parts below keeps at from passing dir.size(), so this
        // subtraction cannot wrap.
        if (dir.size() - at < 46 || LoadLe32(dir.data() + at) != kCentralHeader) return Damaged();
        const char* h = dir.data() + at;
        const std::size_t nameLen = LoadLe16(h + 28), extraLen = LoadLe16(h + 30),
                          commentLen = LoadLe16(h + 32);
        if (dir.size() - at - 46 < nameLen + extraLen + commentLen) return Damaged();
        Member m;
        m.flags = LoadLe16(h + 8);
        m.method = LoadLe16(h + 10);
        m.crc = LoadLe32(h + 16);
        m.compressedSize = LoadLe32(h + 20);
        m.size = LoadLe32(h + 24);
        m.localOffset = LoadLe32(h + 42);
        // Zip64 sizes and offset, each present only when its 32-bit field is full.
        std::string_view extra(h + 46 + nameLen, extraLen);
        while (extra.size() >= 4) {
            const uint16_t id = LoadLe16(extra.data()), len = LoadLe16(extra.data() + 2);
            // A field that claims more than is left ends the walk; values taken so far stay.
            if (len > extra.size() - 4) break;
            if (id == 0x0001) {
                std::string_view f = extra.substr(4, len);
                auto take = [&f](uint64_t& v) {
                    if (v != 0xFFFFFFFF || f.size() < 8) return;
                    v = LoadLe64(f.data());
                    f.remove_prefix(8);
                };
                // The order of these calls is the order of the values in the field. When only the
                // offset is full, the first two take nothing and the first 8 bytes go to
                // localOffset.
                take(m.size);
                take(m.compressedSize);
                take(m.localOffset);
            }
            extra.remove_prefix(4 + len);
        }
        // emplace keeps what is there, so of two entries with the same key the first one counts.
        zip.m_members.emplace(Key(std::string_view(h + 46, nameLen)), m);
        at += 46 + nameLen + extraLen + commentLen;
    }
    return zip;
}

bool ZipArchive::Contains(std::string_view name) const { return m_members.count(Key(name)) != 0; }

Result<std::string> ZipArchive::Read(std::string_view name, std::size_t maxBytes) const {
    auto it = m_members.find(Key(name));
    if (it == m_members.end()) return FormatError("no such zip member");
    const Member& m = it->second;
    if (m.flags & 0x0001) return FormatError("encrypted zip member");
    if (m.size > maxBytes) return LimitError("zip member too large");
    if (m.compressedSize > m_source->Size()) return Damaged();
    if (m.method == 0 && m.compressedSize != m.size) return Damaged();
    // 10 deflated bytes may claim at most 10 * 1032 + 1024 = 11,344 bytes.
    if (m.method == 8 && m.size > m.compressedSize * kMaxDeflateRatio + 1024) return Damaged();
    if (m.method != 0 && m.method != 8) return FormatError("unsupported zip compression");
    if (m.compressedSize > uint64_t(maxBytes) + 1024 + m.size) return Damaged();

    unsigned char local[30];
    if (auto read = m_source->ReadAt(m.localOffset, local, sizeof local); !read)
        return read.error();
    if (LoadLe32(local) != kLocalHeader) return Damaged();
    // The local header has name and extra lengths of its own, and its extra field may differ in
    // length from the central one.
    const uint64_t dataAt = m.localOffset + 30 + LoadLe16(local + 26) + LoadLe16(local + 28);
    std::string packed;
    if (auto read = ReadString(*m_source, dataAt, m.compressedSize, packed); !read)
        return read.error();

    std::string out;
    if (m.method == 0) {
        out = std::move(packed);
    } else {
        std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> d(
            libdeflate_alloc_decompressor());
        if (!d) return OutOfMemoryError();
        out.resize(std::size_t(m.size));
        std::size_t produced = 0;
        // Given a place for the produced count, libdeflate also reports success for output shorter
        // than the buffer, so the count is compared as well; otherwise zero bytes from the resize
        // would stay at the end.
        if (libdeflate_deflate_decompress(d.get(), packed.data(), packed.size(), out.data(),
                                          out.size(), &produced) != LIBDEFLATE_SUCCESS ||
            produced != out.size())
            return Damaged();
    }
    if (libdeflate_crc32(0, out.data(), out.size()) != m.crc) return Damaged();
    return out;
}

}  // namespace kelvane::formats
