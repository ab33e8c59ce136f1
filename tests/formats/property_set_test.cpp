/*
 * Tests the property set parser against streams put together byte by byte with the shared
 * builders. Stored values become properties of a SectionImage, PropertySetImage wraps the
 * sections, and Parse runs the result through the parser with the system's code page decoder. The
 * tests go from single value types to text decoding and dictionaries, then section lookup, and end
 * with damaged input. There the size of the loss matters: a bad value costs that value, a bad
 * section that section, and a bad stream header the whole stream.
 */
#include "formats/property_set.h"

#include <gtest/gtest.h>

#include <cstring>

#include "office_builders.h"
#include "os/code_page_decoder.h"

namespace kelvane::formats {
namespace {

using testing::CodePageString;
using testing::Le16;
using testing::Le32;
using testing::Le64;
using testing::Pad4;
using testing::SectionImage;
using testing::Typed;
using testing::Utf16;
using Kind = PropertyValue::Kind;

Result<PropertySetStream> Parse(std::string_view bytes) {
    return ParsePropertySetStream(bytes, os::SystemCodePageDecoder());
}

// The length is passed explicitly because an id may contain zero bytes.
std::string Id(const FormatId& id) {
    return std::string(reinterpret_cast<const char*>(id.data()), 16);
}

// The value of property 1, which sets how the section's strings are read. The type is a signed
// 16-bit integer, so 65001 is stored with the same bits as -535 and the parser has to take it as
// unsigned.
std::string CodePage(uint16_t cp) { return Typed(kVtI2, Le16(cp)); }

std::string Double(double d) {
    uint64_t bits;
    // Copies the bit pattern; a cast would convert the number instead.
    std::memcpy(&bits, &d, 8);
    return Le64(bits);
}

// On failure this records a non-fatal error and returns an empty section, so callers must check
// the property count before they index into it.
PropertySection OnlySection(const Result<PropertySetStream>& set) {
    if (!set.ok() || set->sections.size() != 1) {
        ADD_FAILURE() << "expected one section";
        return {};
    }
    return set->sections[0];
}

TEST(PropertySet, ReadsEveryValueTypeTheSummarySetsUse) {
    struct Case {
        std::string stored;
        Kind kind;
        // Compares the member that belongs to the kind; the kind itself is compared in the loop
        // below.
        std::function<void(const PropertyValue&)> check;
    };
    const std::string guid = "0123456789abcdef";
    // Values are expected as stored, without scaling: currency counts ten-thousandths, so -125000
    // stands for -12.5 and must still come back as -125000. The float bits 0x3FC00000 are 1.5.
    // Types the parser does not handle, such as arrays and the type 0x99, must come back as
    // Unsupported and not fail the section.
    const Case cases[] = {
        {Typed(kVtEmpty, ""), Kind::Empty, [](auto&) {}},
        {Typed(kVtNull, ""), Kind::Null, [](auto&) {}},
        {Typed(kVtI2, Le16(uint16_t(-2))), Kind::Signed, [](auto& v) { EXPECT_EQ(v.integer, -2); }},
        {Typed(kVtI4, Le32(uint32_t(-70000))), Kind::Signed,
         [](auto& v) { EXPECT_EQ(v.integer, -70000); }},
        {Typed(kVtR4, Le32(0x3FC00000)), Kind::Real, [](auto& v) { EXPECT_EQ(v.real, 1.5); }},
        {Typed(kVtR8, Double(-2.25)), Kind::Real, [](auto& v) { EXPECT_EQ(v.real, -2.25); }},
        {Typed(kVtCy, Le64(uint64_t(-125000))), Kind::Currency,
         [](auto& v) { EXPECT_EQ(v.integer, -125000); }},
        {Typed(kVtDate, Double(36206.75)), Kind::OleDate,
         [](auto& v) { EXPECT_EQ(v.real, 36206.75); }},
        {Typed(kVtBstr, CodePageString("bstr")), Kind::Text,
         [](auto& v) { EXPECT_EQ(v.text, "bstr"); }},
        {Typed(kVtError, Le32(0x80004005)), Kind::Error,
         [](auto& v) { EXPECT_EQ(v.unsignedInteger, 0x80004005u); }},
        {Typed(kVtBool, Le16(0xFFFF)), Kind::Bool, [](auto& v) { EXPECT_TRUE(v.boolean); }},
        {Typed(kVtBool, Le16(0)), Kind::Bool, [](auto& v) { EXPECT_FALSE(v.boolean); }},
        {Typed(kVtDecimal, Le16(0) + std::string{4, '\x80'} + Le32(0) + Le64(31415)), Kind::Decimal,
         [](auto& v) {
             // The braces in std::string{4, '\x80'} make the two bytes 04 80, not four copies of
             // 80: first the scale, then the sign byte. With scale 4, 31415 stands for -3.1415.
             EXPECT_EQ(v.scale, 4);
             EXPECT_TRUE(v.negative);
             EXPECT_EQ(v.unsignedInteger, 31415u);
         }},
        {Typed(kVtI1, "\xF0"), Kind::Signed, [](auto& v) { EXPECT_EQ(v.integer, -16); }},
        {Typed(kVtUi1, "\xF0"), Kind::Unsigned,
         [](auto& v) { EXPECT_EQ(v.unsignedInteger, 240u); }},
        {Typed(kVtUi2, Le16(65535)), Kind::Unsigned,
         [](auto& v) { EXPECT_EQ(v.unsignedInteger, 65535u); }},
        {Typed(kVtUi4, Le32(4000000000u)), Kind::Unsigned,
         [](auto& v) { EXPECT_EQ(v.unsignedInteger, 4000000000u); }},
        {Typed(kVtI8, Le64(uint64_t(-5))), Kind::Signed, [](auto& v) { EXPECT_EQ(v.integer, -5); }},
        {Typed(kVtUi8, Le64(~0ull)), Kind::Unsigned,
         [](auto& v) { EXPECT_EQ(v.unsignedInteger, ~0ull); }},
        {Typed(kVtInt, Le32(7)), Kind::Signed, [](auto& v) { EXPECT_EQ(v.integer, 7); }},
        {Typed(kVtUint, Le32(8)), Kind::Unsigned,
         [](auto& v) { EXPECT_EQ(v.unsignedInteger, 8u); }},
        {Typed(kVtLpstr, CodePageString(std::string("text\0junk", 9))), Kind::Text,
         [](auto& v) { EXPECT_EQ(v.text, "text"); }},
        {Typed(kVtLpwstr, Le32(3) + Utf16("wi") + Le16(0)), Kind::Text,
         [](auto& v) { EXPECT_EQ(v.text, "wi"); }},
        {Typed(kVtFiletime, Le64(128155118030000000)), Kind::FileTime,
         [](auto& v) { EXPECT_EQ(v.unsignedInteger, 128155118030000000u); }},
        {Typed(kVtBlob, Le32(3) + "xyz"), Kind::Bytes, [](auto& v) { EXPECT_EQ(v.text, "xyz"); }},
        {Typed(kVtCf, Le32(6) + Le32(3) + "ab"), Kind::Bytes,
         [](auto& v) { EXPECT_EQ(v.text.size(), 6u); }},
        {Typed(kVtClsid, guid), Kind::Bytes, [&](auto& v) { EXPECT_EQ(v.text, guid); }},
        {Typed(kVtVector | kVtI2, Le32(3) + Le16(1) + Le16(2) + Le16(3)), Kind::Vector,
         [](auto& v) {
             // The 2-byte elements are packed without padding between them; padding follows the
             // whole vector.
             ASSERT_EQ(v.elements.size(), 3u);
             EXPECT_EQ(v.elements[2].integer, 3);
         }},
        {Typed(kVtVector | kVtLpstr, Le32(2) + CodePageString("Sheet1") + CodePageString("B")),
         Kind::Vector,
         [](auto& v) {
             // String elements are padded one by one: "Sheet1" takes 4 + 6 + 2 = 12 bytes, so "B"
             // is found only if the reader skips the padding.
             ASSERT_EQ(v.elements.size(), 2u);
             EXPECT_EQ(v.elements[1].text, "B");
         }},
        {Typed(kVtVector | kVtVariant,
               Le32(2) + Typed(kVtLpstr, CodePageString("Title")) + Typed(kVtI4, Le32(1))),
         Kind::Vector,
         [](auto& v) {
             ASSERT_EQ(v.elements.size(), 2u);
             EXPECT_EQ(v.elements[0].text, "Title");
             // Each variant element carries its own type, so the elements of one vector can
             // differ.
             EXPECT_EQ(v.elements[1].type, kVtI4);
         }},
        {Typed(kVtArray | kVtI4, Le32(kVtI4) + Le32(1) + Le32(1) + Le32(0) + Le32(5)),
         Kind::Unsupported, [](auto&) {}},
        {Typed(0x99, Le32(0)), Kind::Unsupported, [](auto&) {}},
    };
    // Property 1 comes first to set the code page. The cases take ids from 100 up, clear of the
    // ids with special meaning.
    SectionImage section{Id(kSummaryInformationId), {{1, CodePage(1252)}}};
    for (uint32_t i = 0; i < std::size(cases); ++i)
        section.properties.emplace_back(100 + i, cases[i].stored);
    const std::string stream = testing::PropertySetImage({section});
    const auto s = OnlySection(Parse(stream));
    EXPECT_EQ(s.codePage, 1252);
    // Equal to the number of cases, so the code page property is consumed and not listed. The loop
    // below relies on this count and on stored order when it pairs results with cases by index.
    ASSERT_EQ(s.properties.size(), std::size(cases));
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const auto& v = s.properties[i].value;
        EXPECT_EQ(s.properties[i].id, 100 + i);
        EXPECT_EQ(v.kind, cases[i].kind);
        cases[i].check(v);
    }
}

TEST(PropertySet, StringsAndNamesFollowTheSectionsCodePage) {
    // Each case runs the same text through two paths, as a string value and as a dictionary name,
    // which must decode alike.
    struct Case {
        uint16_t codePage;
        std::string stored;  // the bytes of "the text" in that code page
        std::string utf8;
    };
    const Case cases[] = {
        {932, "\x91\xe6\x31\x8f\xcd", "第1章"},
        {1252, "\xc4h", "Äh"},
        {10000, "\x80h", "Äh"},
        {65001, "\xc3\x84h", "Äh"},
        {1200, Utf16("Ah") + Le16(0), "Ah"},
        {0, "plain", "plain"},  // no code page: ASCII still reads
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePage);
        // Dictionary: count, then id, length (characters with the NUL), name;
        // in Unicode sections each name is padded to 4 bytes.
        std::string name = c.codePage == 1200 ? Utf16("N") + Le16(0) : std::string("N\0", 2);
        // Names 5 and 6 are "N" and the text of the case. Their lengths count characters with the
        // terminator in Unicode sections, so the 6 stored bytes of "Ah" give 3. Elsewhere they
        // count bytes, so the 5 bytes of the 932 case give 6.
        std::string dictionary =
            Le32(2) + Le32(5) + Le32(2) + (c.codePage == 1200 ? Pad4(name) : name) + Le32(6) +
            Le32(uint32_t(c.codePage == 1200 ? c.stored.size() / 2 : c.stored.size() + 1)) +
            (c.codePage == 1200 ? Pad4(c.stored) : c.stored + std::string(1, '\0'));
        SectionImage section{Id(kUserDefinedPropertiesId), {}};
        // For code page 0 the property is left out altogether.
        if (c.codePage) section.properties.emplace_back(1, CodePage(c.codePage));
        // The dictionary is property 0 and has no type field in front, so it is not wrapped in
        // Typed.
        section.properties.emplace_back(0, Pad4(dictionary));
        section.properties.emplace_back(5, Typed(kVtLpstr, CodePageString(c.stored)));
        section.properties.emplace_back(6, Typed(kVtI4, Le32(1)));
        const auto s = OnlySection(Parse(testing::PropertySetImage({section})));
        // Two of the four: the code page and the dictionary are taken in by the section and not
        // listed as properties.
        ASSERT_EQ(s.properties.size(), 2u);
        EXPECT_EQ(s.properties[0].value.text, c.utf8);
        ASSERT_TRUE(s.NameOf(5));
        EXPECT_EQ(*s.NameOf(5), "N");
        ASSERT_TRUE(s.NameOf(6));
        // Tells a decoded name from a copied one, because the stored bytes differ from the UTF-8
        // text in most cases.
        EXPECT_EQ(*s.NameOf(6), c.utf8);
        // An id that the dictionary does not mention has no name.
        EXPECT_FALSE(s.NameOf(7));
    }
}

TEST(PropertySet, FindsSectionsByFormatAndKeepsStoredOrder) {
    SectionImage doc{Id(kDocSummaryInformationId),
                     {{1, CodePage(1252)}, {15, Typed(kVtLpstr, CodePageString("Co"))}}};
    // Ids 9 and 3 are deliberately out of order, so that sorting by id would show up in the checks
    // below.
    SectionImage user{
        Id(kUserDefinedPropertiesId),
        {{1, CodePage(1252)}, {9, Typed(kVtI4, Le32(1))}, {3, Typed(kVtI4, Le32(2))}}};
    auto set = Parse(testing::PropertySetImage({doc, user}));
    ASSERT_TRUE(set.ok());
    // Fatal, because the next line dereferences what Find returns.
    ASSERT_TRUE(set->Find(kUserDefinedPropertiesId));
    const auto& props = set->Find(kUserDefinedPropertiesId)->properties;
    ASSERT_EQ(props.size(), 2u);
    EXPECT_EQ(props[0].id, 9u);
    EXPECT_EQ(props[1].id, 3u);
    EXPECT_EQ(set->Find(kDocSummaryInformationId)->Find(15)->value.text, "Co");
    // Looking for a format that the stream does not hold gives no section.
    EXPECT_FALSE(set->Find(kSummaryInformationId));
}

TEST(PropertySet, DamagedValuesAndSectionsAreContained) {
    // Values that run past their section, or claim more than it holds.
    const std::string badValues[] = {
        Typed(kVtLpstr, Le32(0x7FFFFFFF) + "ab"), Typed(kVtLpwstr, Le32(0x40000000)),
        Typed(kVtBlob, Le32(0xFFFFFFFF)), Typed(kVtVector | kVtI4, Le32(0xFFFFFFFF)),
        Typed(kVtVector | kVtVariant, Le32(0x10000000) + Typed(kVtI4, Le32(1))),
        // A variant vector may not hold another vector.
        Typed(kVtVector | kVtVariant, Le32(1) + Typed(kVtVector | kVtI4, Le32(1) + Le32(1))),
        Le16(kVtR8),  // cut short
    };
    for (const auto& bad : badValues) {
        // The good property comes after the bad one. Its place is given by the offset table, so
        // the parser can reach it without knowing where the bad value ends.
        SectionImage section{Id(kSummaryInformationId), {{2, bad}, {3, Typed(kVtI4, Le32(42))}}};
        std::string stream = testing::PropertySetImage({section});
        const auto s = OnlySection(Parse(stream));
        // The bad property keeps its place in the list, as Unsupported, and is not dropped.
        ASSERT_EQ(s.properties.size(), 2u);
        EXPECT_EQ(s.properties[0].value.kind, Kind::Unsupported);
        EXPECT_EQ(s.properties[1].value.integer, 42);  // the next one still reads
    }
    // Property offsets outside the section.
    {
        SectionImage section{Id(kSummaryInformationId), {{2, Typed(kVtI4, Le32(1))}}};
        std::string stream = testing::PropertySetImage({section});
        // The section starts at 28 + 20 = 48; the offset lies behind its size, its count and the
        // property id, 4 bytes each. Added to 48 in 32 bits, 0xFFFFFFF0 would wrap round to 32, a
        // position inside the stream.
        testing::PutLe32(stream, 48 + 12, 0xFFFFFFF0);  // first property's offset
        const auto s = OnlySection(Parse(stream));
        // at() throws on an empty list, where indexing would read out of bounds.
        EXPECT_EQ(s.properties.at(0).value.kind, Kind::Unsupported);
    }
    // A property count larger than the section, a section outside the stream,
    // a dictionary that claims more names than it holds.
    {
        SectionImage a{Id(kSummaryInformationId), {{2, Typed(kVtI4, Le32(1))}}};
        SectionImage b{Id(kDocSummaryInformationId), {{2, Typed(kVtI4, Le32(1))}}};
        std::string stream = testing::PropertySetImage({a, b});
        // With two sections the header takes 28 + 40 = 68 bytes, so a starts there and its count
        // follows the 4-byte size.
        testing::PutLe32(stream, 68 + 4, 0x10000000);  // a's property count
        // The second section's record starts at 28 + 20 = 48, and its offset follows the 16-byte
        // id.
        testing::PutLe32(stream, 64, 0x7FFFFFFF);      // b's offset
        auto set = Parse(stream);
        ASSERT_TRUE(set.ok());
        // Both sections are dropped, yet the parse as a whole succeeds.
        EXPECT_TRUE(set->sections.empty());
    }
    {
        // The dictionary claims 0x20000000 names, far more than the section has room for.
        SectionImage section{
            Id(kUserDefinedPropertiesId),
            {{0, Le32(0x20000000) + Le32(2) + Le32(2) + "N\0\0\0"}, {2, Typed(kVtI4, Le32(1))}}};
        const auto s = OnlySection(Parse(testing::PropertySetImage({section})));
        // A damaged dictionary leaves no names at all, but the property next to it is still read.
        EXPECT_TRUE(s.names.empty());
        EXPECT_EQ(s.properties.size(), 1u);
    }
    // Stream headers.
    EXPECT_FALSE(Parse("").ok());
    // One byte short of the 28-byte header.
    EXPECT_FALSE(Parse(std::string(27, '\0')).ok());
    std::string wrongOrder = testing::PropertySetImage({});
    // The byte order mark with its two bytes swapped.
    testing::PutLe16(wrongOrder, 0, 0xFEFF);
    EXPECT_FALSE(Parse(wrongOrder).ok());
    std::string manySets = testing::PropertySetImage({});
    // The section count is at 2 + 2 + 4 + 16 = 24. No section records follow, so the claim cannot
    // be met. Unlike a single bad section, this makes the parser refuse the stream.
    testing::PutLe32(manySets, 24, 0xFFFFFFFF);
    EXPECT_FALSE(Parse(manySets).ok());
}

}  // namespace
}  // namespace kelvane::formats
