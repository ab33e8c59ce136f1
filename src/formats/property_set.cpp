/*
 * Decodes an OLE property set stream into sections of typed values and names.
 * ParsePropertySetStream checks the header and hands the listed sections, up to kMaxSections, to
 * ReadSection, which settles the code page before it reads values through ReadTyped and ReadScalar
 * or names through ReadDictionary. One Reading travels through these calls, so the limits on
 * values and bytes hold for the stream as a whole. A damaged value or section costs just itself,
 * while an exhausted byte budget fails the whole stream.
 */
#include "formats/property_set.h"

#include <cstring>

#include "core/byte_cursor.h"
#include "core/little_endian.h"
#include "formats/compound_file.h"
#include "text/utf16_text.h"
#include "text/utf8_text.h"

namespace kelvane::formats {

// These bytes stand in stream order, so the 16 bytes ParsePropertySetStream copies into formatId
// compare equal without swapping. The document-summary and user-defined ids differ in their first
// byte alone.
const FormatId kSummaryInformationId = {0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10,
                                        0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};
const FormatId kDocSummaryInformationId = {0x02, 0xD5, 0xCD, 0xD5, 0x9C, 0x2E, 0x1B, 0x10,
                                           0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE};
const FormatId kUserDefinedPropertiesId = {0x05, 0xD5, 0xCD, 0xD5, 0x9C, 0x2E, 0x1B, 0x10,
                                           0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE};

namespace {

constexpr uint32_t kDictionaryId = 0;
constexpr uint32_t kCodePageId = 1;
constexpr uint16_t kUnicodeCodePage = 1200;
// Values (properties, vector elements, names) one stream may make: a value
// takes far more memory than its stored bytes, so this bounds what a
// hostile stream can allocate.
constexpr std::size_t kMaxValues = 1u << 14;
// The text and bytes the values of one stream may yield: a few times what
// the stream holds, so that a hostile stream whose entries all name one
// large value cannot turn kilobytes into gigabytes.
constexpr std::size_t kYieldFactor = 4;
constexpr std::size_t kMinYieldBytes = 64 * 1024;
// Streams hold one or two sections; more are not read.
constexpr uint32_t kMaxSections = 8;

using Cursor = ByteCursor;
using Span = std::span<const uint8_t>;

std::string_view AsText(Span b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

Span CutAtNul(Span s) {
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] == 0) return s.first(i);
    return s;
}

// What the reading of one stream carries along: the decoder, the code page
// of the section being read, and what the stream may still make.
struct Reading {
    // The member order matters: ReadSection fills decoder, codePage and values by position.
    const text::CodePageDecoder& decoder;
    uint16_t codePage = 0;
    std::size_t values = kMaxValues;  // properties, vector elements, names
    std::size_t bytes = 0;            // text and raw bytes still allowed
    bool overBudget = false;

    // Takes n bytes of the budget before they are copied.
    bool Spend(std::size_t n) {
        // Going over is final: overBudget stays set, the rest of the budget is forfeited, and
        // ParsePropertySetStream turns the flag into a LimitError. n is the stored size, before
        // conversion to UTF-8.
        if (n > bytes) {
            overBudget = true;
            bytes = 0;
            return false;
        }
        bytes -= n;
        return true;
    }
};

// A CodePageString: byte count, then the characters in the section's code
// page (UTF-16LE when it is 1200).
bool ReadCodePageString(Cursor& c, Reading& r, std::string& out) {
    // size counts bytes in either encoding, unlike the length in ReadUnicodeString.
    uint32_t size = 0;
    Span raw;
    if (!c.U32(size) || !c.Take(size, raw) || !r.Spend(raw.size())) return false;
    // CutAtNul works on single bytes and would end UTF-16 text after the first byte of an ASCII
    // letter (41 00), so it is kept to the other code pages.
    out = r.codePage == kUnicodeCodePage
              ? text::Utf16LeToUtf8(raw)
              : CodePageToUtf8(AsText(CutAtNul(raw)), r.codePage, r.decoder);
    c.Align(4);
    return true;
}

bool ReadUnicodeString(Cursor& c, Reading& r, std::string& out) {
    uint32_t length = 0;
    Span raw;
    // The length counts 16-bit units; comparing it with half the remaining bytes first keeps the
    // doubling from overflowing.
    if (!c.U32(length) || length > c.Remaining() / 2 || !c.Take(std::size_t(length) * 2, raw) ||
        !r.Spend(raw.size()))
        return false;
    out = text::Utf16LeToUtf8(raw);
    c.Align(4);
    return true;
}

// The smallest number of bytes one vector element of this type takes, so a
// count can be checked before anything is allocated.
std::size_t MinElementBytes(uint16_t base) {
    switch (base) {
        case kVtI1:
        case kVtUi1:
            return 1;
        case kVtI2:
        case kVtUi2:
        case kVtBool:
            return 2;
        case kVtI8:
        case kVtUi8:
        case kVtR8:
        case kVtCy:
        case kVtDate:
        case kVtFiletime:
            return 8;
        case kVtClsid:
            return 16;
        // Strings and blobs begin with a 4-byte count, variants with a 4-byte type header. For
        // larger types such as decimals this is a low bound, which merely loosens the count check.
        default:
            return 4;
    }
}

// Reads what follows the type header. False means that the bytes or the budget ran out; a type
// without a case gives true with kind Unsupported and consumes nothing.
bool ReadScalar(Cursor& c, uint16_t type, Reading& r, bool inVector, PropertyValue& v) {
    using K = PropertyValue::Kind;
    uint8_t b8 = 0;
    uint16_t b16 = 0;
    uint32_t b32 = 0;
    uint64_t b64 = 0;
    Span raw;
    // Inside a vector, 1- and 2-byte elements are packed; alone they are
    // padded to 4 bytes.
    auto pad = [&](std::size_t used) { return inVector || c.Skip(4 - used); };
    switch (type) {
        case kVtEmpty:
            v.kind = K::Empty;
            return true;
        case kVtNull:
            v.kind = K::Null;
            return true;
        case kVtI1:
            if (!c.U8(b8) || !pad(1)) return false;
            v.kind = K::Signed;
            v.integer = int8_t(b8);
            return true;
        case kVtUi1:
            if (!c.U8(b8) || !pad(1)) return false;
            v.kind = K::Unsigned;
            v.unsignedInteger = b8;
            return true;
        case kVtI2:
            if (!c.U16(b16) || !pad(2)) return false;
            v.kind = K::Signed;
            v.integer = int16_t(b16);
            return true;
        case kVtUi2:
            if (!c.U16(b16) || !pad(2)) return false;
            v.kind = K::Unsigned;
            v.unsignedInteger = b16;
            return true;
        case kVtBool:
            if (!c.U16(b16) || !pad(2)) return false;
            v.kind = K::Bool;
            v.boolean = b16 != 0;
            return true;
        case kVtI4:
        case kVtInt:
            if (!c.U32(b32)) return false;
            v.kind = K::Signed;
            v.integer = int32_t(b32);
            return true;
        case kVtUi4:
        case kVtUint:
            if (!c.U32(b32)) return false;
            v.kind = K::Unsigned;
            v.unsignedInteger = b32;
            return true;
        case kVtError:
            if (!c.U32(b32)) return false;
            v.kind = K::Error;
            v.unsignedInteger = b32;
            return true;
        case kVtR4: {
            if (!c.U32(b32)) return false;
            float f;
            std::memcpy(&f, &b32, 4);
            v.kind = K::Real;
            v.real = f;
            return true;
        }
        case kVtR8:
        case kVtDate: {
            if (!c.U64(b64)) return false;
            double d;
            std::memcpy(&d, &b64, 8);
            v.kind = type == kVtDate ? K::OleDate : K::Real;
            v.real = d;
            return true;
        }
        case kVtCy:
            if (!c.U64(b64)) return false;
            v.kind = K::Currency;
            v.integer = int64_t(b64);
            return true;
        case kVtI8:
            if (!c.U64(b64)) return false;
            v.kind = K::Signed;
            v.integer = int64_t(b64);
            return true;
        case kVtUi8:
            if (!c.U64(b64)) return false;
            v.kind = K::Unsigned;
            v.unsignedInteger = b64;
            return true;
        case kVtFiletime:
            if (!c.U64(b64)) return false;
            v.kind = K::FileTime;
            v.unsignedInteger = b64;
            return true;
        case kVtDecimal: {
            // wReserved, scale, sign, Hi32, Lo64.
            uint8_t scale = 0, sign = 0;
            if (!c.U16(b16) || !c.U8(scale) || !c.U8(sign) || !c.U32(b32) || !c.U64(b64))
                return false;
            // The 16 bytes are consumed even when the scale is refused, so a vector can go on to
            // its next element. v.integer holds the upper 32 bits of the magnitude,
            // v.unsignedInteger the lower 64: a low part of 12345 with scale 2 is 123.45.
            v.kind = scale <= 28 ? K::Decimal : K::Unsupported;
            v.scale = scale;
            v.negative = (sign & 0x80) != 0;
            v.integer = b32;
            v.unsignedInteger = b64;
            return true;
        }
        case kVtBstr:
        case kVtLpstr:
            if (!ReadCodePageString(c, r, v.text)) return false;
            v.kind = K::Text;
            return true;
        case kVtLpwstr:
            if (!ReadUnicodeString(c, r, v.text)) return false;
            v.kind = K::Text;
            return true;
        case kVtBlob:
        case kVtBlobObject:
            if (!c.U32(b32) || !c.Take(b32, raw) || !r.Spend(raw.size())) return false;
            c.Align(4);
            v.kind = K::Bytes;
            v.text = std::string(AsText(raw));
            return true;
        // The format tag counts towards the size and stays at the front of v.text.
        case kVtCf:
            // ClipboardData: size (format included), format, data.
            if (!c.U32(b32) || !c.Take(b32, raw) || !r.Spend(raw.size())) return false;
            c.Align(4);
            v.kind = K::Bytes;
            v.text = std::string(AsText(raw));
            return true;
        case kVtClsid:
            if (!c.Take(16, raw) || !r.Spend(raw.size())) return false;
            v.kind = K::Bytes;
            v.text = std::string(AsText(raw));
            return true;
        case kVtStream:
        case kVtStorage:
        case kVtStreamedObject:
        case kVtStoredObject:
            if (!ReadCodePageString(c, r, v.text)) return false;
            v.kind = K::Bytes;
            return true;
        case kVtVersionedStream:
            if (!c.Take(16, raw) || !ReadCodePageString(c, r, v.text)) return false;
            v.kind = K::Bytes;
            return true;
        default:
            v.kind = K::Unsupported;
            return true;
    }
}

// Reads a 16-bit type and 16 bits of padding, then one value or a vector. depth is 0 for a
// property and 1 for an element of a variant vector. Arrays and bare variants return true as
// Unsupported, with v.type still telling what was stored.
bool ReadTyped(Cursor& c, Reading& r, int depth, PropertyValue& v) {
    uint16_t type = 0, padding = 0;
    if (!c.U16(type)) return false;
    v = PropertyValue{};
    v.type = type;
    if (!c.U16(padding)) return false;
    if (type & kVtArray) {
        v.kind = PropertyValue::Kind::Unsupported;
        return true;
    }
    if (!(type & kVtVector)) {
        if (type == kVtVariant) {
            v.kind = PropertyValue::Kind::Unsupported;  // a bare VARIANT is not a value
            return true;
        }
        return ReadScalar(c, type, r, false, v);
    }
    // The low 12 bits are the element type: 0x101E is a vector of 0x001E.
    const uint16_t base = type & 0x0FFF;
    // A vector of variants may not hold vectors; refusing them also bounds
    // the recursion.
    if (depth > 0 || (type & ~(kVtVector | 0x0FFF)) != 0) return false;
    uint32_t count = 0;
    if (!c.U32(count)) return false;
    // Both limits are tested before reserve, so a false count cannot claim memory: with 100 bytes
    // left, at most 50 two-byte elements are accepted. The charge is not refunded if an element
    // fails.
    if (count > c.Remaining() / MinElementBytes(base) || count > r.values) return false;
    r.values -= count;
    v.kind = PropertyValue::Kind::Vector;
    v.elements.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        PropertyValue e;
        if (base == kVtVariant) {
            if (!ReadTyped(c, r, depth + 1, e)) return false;
        } else {
            e.type = base;
            if (!ReadScalar(c, base, r, true, e)) return false;
        }
        v.elements.push_back(std::move(e));
    }
    // Packed elements can end off a 4-byte boundary, so padding is skipped once after the last:
    // three 2-byte elements take 6 bytes and 2 of padding.
    c.Align(4);
    return true;
}

// Damage or a spent budget ends the reading, and the names already found are kept. The dictionary
// has no type header, which is why ReadSection does not send it through ReadTyped.
void ReadDictionary(std::string_view section, std::size_t offset, Reading& r,
                    PropertySection& out) {
    Cursor c(section, offset);
    uint32_t count = 0;
    if (!c.U32(count) || count > c.Remaining() / 8 || count > r.values) return;
    r.values -= count;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0, length = 0;
        Span raw;
        if (!c.U32(id) || !c.U32(length)) return;
        // With code page 1200 the length counts 16-bit units and entries are padded to 4 bytes;
        // otherwise it counts bytes and the next entry follows directly. A 3-unit name takes 6
        // bytes and 2 of padding, a 3-byte name exactly 3.
        if (r.codePage == kUnicodeCodePage) {
            if (length > c.Remaining() / 2 || !c.Take(std::size_t(length) * 2, raw) ||
                !r.Spend(raw.size()))
                return;
            out.names.emplace_back(id, text::Utf16LeToUtf8(raw));
            c.Align(4);
        } else {
            if (!c.Take(length, raw) || !r.Spend(raw.size())) return;
            out.names.emplace_back(id,
                                   CodePageToUtf8(AsText(CutAtNul(raw)), r.codePage, r.decoder));
        }
    }
}

// offset counts from the start of the stream, the offsets in the slots from the start of the
// section. False drops the section; a property that cannot be read does not cause that.
bool ReadSection(std::string_view stream, uint32_t offset, Reading& r, PropertySection& out) {
    if (offset > stream.size() || stream.size() - offset < 8) return false;
    const uint32_t declared = LoadLe32(stream.data() + offset);
    std::string_view section =
        stream.substr(offset, std::min<std::size_t>(declared, stream.size() - offset));
    if (section.size() < 8) return false;
    const uint32_t count = LoadLe32(section.data() + 4);
    // Slots take 8 bytes after an 8-byte header, so a 48-byte section has room for 5. The code
    // page and dictionary slots are charged too.
    if (count > (section.size() - 8) / 8 || count > r.values) return false;
    r.values -= count;

    struct Slot {
        uint32_t id;
        uint32_t offset;
    };
    std::vector<Slot> slots(count);
    for (uint32_t i = 0; i < count; ++i)
        slots[i] = {LoadLe32(section.data() + 8 + 8 * i), LoadLe32(section.data() + 12 + 8 * i)};

    // The code page comes first: strings and the dictionary depend on it.
    for (const auto& s : slots) {
        if (s.id != kCodePageId) continue;
        Cursor c(section, s.offset);
        PropertyValue v;
        // A separate Reading with zero allowances: a number can still be read, text with content
        // or a non-empty vector cannot, and the stream's own budget is not touched.
        Reading plain{r.decoder, 0, 0};
        // A code page stored as a signed 16-bit number can read as negative: 65001 (0xFDE9)
        // becomes -535, and narrowing that to uint16_t brings 65001 back.
        if (ReadTyped(c, plain, 0, v) &&
            (v.kind == PropertyValue::Kind::Signed || v.kind == PropertyValue::Kind::Unsigned))
            out.codePage = uint16_t(v.kind == PropertyValue::Kind::Signed ? uint64_t(v.integer)
                                                                          : v.unsignedInteger);
        // The first code page slot settles it, even when unreadable; out.codePage then keeps its
        // initial value.
        break;
    }
    // r outlives the section, so the code page of the previous one has to be replaced before any
    // text is decoded.
    r.codePage = out.codePage;
    out.properties.reserve(count);
    for (const auto& s : slots) {
        if (s.id == kCodePageId) continue;
        if (s.id == kDictionaryId) {
            if (out.names.empty()) ReadDictionary(section, s.offset, r, out);
            continue;
        }
        if (r.overBudget) break;
        Property p;
        p.id = s.id;
        Cursor c(section, s.offset);
        // Slots carry their own offsets, so one bad value does not disturb the next. The property
        // keeps its place and id, and its partly filled value is replaced.
        if (!ReadTyped(c, r, 0, p.value)) {
            p.value = PropertyValue{};
            p.value.kind = PropertyValue::Kind::Unsupported;
        }
        out.properties.push_back(std::move(p));
    }
    return true;
}

}  // namespace

// With duplicate ids the first in slot order is returned. The pointer refers into properties and
// is valid until that vector changes.
const Property* PropertySection::Find(uint32_t id) const {
    for (const auto& p : properties)
        if (p.id == id) return &p;
    return nullptr;
}

const std::string* PropertySection::NameOf(uint32_t id) const {
    for (const auto& [key, name] : names)
        if (key == id) return &name;
    return nullptr;
}

const PropertySection* PropertySetStream::Find(const FormatId& id) const {
    for (const auto& s : sections)
        if (s.formatId == id) return &s;
    return nullptr;
}

std::string CodePageToUtf8(std::string_view bytes, uint16_t codePage,
                           const text::CodePageDecoder& decoder) {
    // This test must precede the ASCII shortcut: UTF-16LE letters such as 41 00 consist of bytes
    // below 0x80 and could pass through undecoded.
    if (codePage == kUnicodeCodePage) return text::Utf16LeToUtf8(AsBytes(bytes));
    if (codePage == 65001 || text::IsAscii(bytes)) return std::string(bytes);
    // 1252 is converted without the decoder, and is also the fallback when the decoder fails with
    // no output.
    if (codePage != 1252) {
        std::string out;
        // Text that does not quite fit its code page keeps what converted.
        if (decoder.Decode(AsBytes(bytes), codePage, out) || !out.empty()) return out;
    }
    return text::Cp1252ToUtf8(AsBytes(bytes));
}

Result<PropertySetStream> ParsePropertySetStream(std::string_view bytes,
                                                 const text::CodePageDecoder& decoder) {
    if (bytes.size() < 28 || LoadLe16(bytes.data()) != 0xFFFE)
        return FormatError("damaged property set");
    const uint32_t sets = LoadLe32(bytes.data() + 24);
    if (sets > (bytes.size() - 28) / 20) return FormatError("damaged property set");
    PropertySetStream out;
    Reading r{decoder};
    // For a stream of 10,000 bytes this allows 65,536 + 40,000 = 105,536 bytes, shared by its
    // sections.
    r.bytes = kMinYieldBytes + kYieldFactor * bytes.size();
    for (uint32_t i = 0; i < sets && i < kMaxSections; ++i) {
        const char* entry = bytes.data() + 28 + 20 * i;
        PropertySection section;
        std::memcpy(section.formatId.data(), entry, 16);
        if (ReadSection(bytes, LoadLe32(entry + 16), r, section))
            out.sections.push_back(std::move(section));
        if (r.overBudget) return LimitError("property set values larger than their budget");
    }
    return out;
}

}  // namespace kelvane::formats
