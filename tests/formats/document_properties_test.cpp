/*
 * Checks the properties read from Office documents of both kinds, Zip packages and compound files.
 * Package tests build a ZipImage in memory, alter it or its bytes and pass the result to Read(),
 * while fixture files go through GetDocumentProperties by path; the ZipArchive cases with single
 * members work one layer lower. The expectations keep two kinds of failure apart: a damaged part
 * costs only the values it holds, whereas a damaged archive directory fails the whole read.
 */
#include "formats/document_properties.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "formats/zip_archive.h"
#include "heads/format_files.h"
#include "office_builders.h"
#include "os/code_page_decoder.h"
#include "support/time_zone_support.h"

namespace kelvane::formats {
namespace {

using testing::Opened;
using testing::ZipImage;
using Kind = PropertyValue::Kind;

const std::string kFixtures = KELVANE_FIXTURES;

// A file that cannot be opened gives an empty string and no error, so a caller has to check for
// content it expects.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const char kContentTypes[] =
    R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)";
// The property parts lie under meta/ and not docProps/, so a reader that only tried the usual
// names would find neither. The targets cover both a relative path and one that starts at the
// package root.
const char kRootRels[] =
    R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="r1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
    R"(<Relationship Id="r2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="meta/core.xml"/>)"
    R"(<Relationship Id="r3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties" Target="/meta/app.xml"/>)"
    R"(</Relationships>)";
// Relative to the folder of xl/workbook.xml, the target becomes xl/../xl/./vbaProject.bin and must
// be reduced to xl/vbaProject.bin before the part can be found.
const char kWorkbookRels[] =
    R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="r7" Type="http://schemas.microsoft.com/office/2006/relationships/vbaProject" Target="../xl/./vbaProject.bin"/>)"
    R"(</Relationships>)";
// The three dates each test one path: an offset that must be converted to UTC, a fraction of a
// second, and text that is no date.
const char kCore[] =
    R"(<?xml version="1.0" encoding="UTF-8"?><cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" )"
    R"(xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/">)"
    R"(<dc:title>T &amp; more</dc:title><dcterms:created>2009-10-24T10:41:00+09:00</dcterms:created>)"
    R"(<cp:lastPrinted>2009-10-24T01:41:00.5Z</cp:lastPrinted><dcterms:modified>junk</dcterms:modified></cp:coreProperties>)";
const char kApp[] =
    R"(<?xml version="1.0" encoding="UTF-8"?><Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties">)"
    R"(<Application>Microsoft Excel</Application><TotalTime>90</TotalTime><Pages>x</Pages><Slides>3</Slides></Properties>)";

// Some members are deflated (true) and the others stored, so both ways of reading are used. The
// content types come first and the root relationships second, an order on which the damaged local
// header test relies.
ZipImage Workbook() {
    ZipImage zip;
    zip.Add("[Content_Types].xml", kContentTypes)
        .Add("_rels/.rels", kRootRels, true)
        .Add("xl/workbook.xml", "<workbook/>")
        .Add("xl/_rels/workbook.xml.rels", kWorkbookRels)
        .Add("xl/vbaProject.bin", "VBA", true)
        .Add("meta/core.xml", kCore, true)
        .Add("meta/app.xml", kApp);
    return zip;
}

// The source lives only until this returns, so tests look at nothing but the returned result.
Result<DocumentProperties> Read(const std::string& bytes) {
    Opened f(bytes);
    return ReadDocumentProperties(f.source, ReaderContext{os::SystemCodePageDecoder()});
}

TEST(OoxmlProperties, FollowsThePackageRelationships) {
    auto doc = Read(Workbook().Build());
    ASSERT_TRUE(doc.ok()) << doc.error().description;
    EXPECT_EQ(doc->Get(DocumentField::Title)->text, "T & more");
    // 10:41 at +09:00 is 01:41 UTC.
    EXPECT_EQ(doc->Get(DocumentField::DateCreated)->unsignedInteger,
              testing::UtcFileTime(2009, 10, 24, 1, 41));
    // The half second in the text is 5,000,000 units of 100 nanoseconds.
    EXPECT_EQ(doc->Get(DocumentField::DateLastPrinted)->unsignedInteger,
              testing::UtcFileTime(2009, 10, 24, 1, 41, 0, 5000000));
    EXPECT_FALSE(doc->Get(DocumentField::DateLastSaved));  // not a date
    EXPECT_EQ(doc->Get(DocumentField::AppName)->text, "Microsoft Excel");
    // TotalTime is in minutes and the value in units of 100 nanoseconds: one minute is 60 *
    // 10,000,000, so 90 minutes give 54,000,000,000.
    EXPECT_EQ(doc->Get(DocumentField::TotalEditTime)->unsignedInteger, 90 * 600000000ull);
    EXPECT_EQ(doc->Get(DocumentField::SlideCount)->integer, 3);
    EXPECT_EQ(doc->Get(DocumentField::PageCount)->kind, Kind::Text);  // kept as written
    EXPECT_TRUE(doc->hasMacros);
    EXPECT_TRUE(doc->customProperties.empty());
}

TEST(OoxmlProperties, MacrosNeedTheProjectPartItself) {
    ZipImage zip = Workbook();
    // The relationship that names the project stays in place; only its target is gone, and that
    // alone must not count as macros.
    std::erase_if(zip.members, [](auto& m) { return m.name == "xl/vbaProject.bin"; });
    auto doc = Read(zip.Build());
    ASSERT_TRUE(doc.ok());
    EXPECT_FALSE(doc->hasMacros);
    // A part named like a project, but related to nothing, is no project.
    zip.Add("word/vbaProject.bin", "VBA");
    EXPECT_FALSE(Read(zip.Build())->hasMacros);
}

TEST(OoxmlProperties, WithoutRelationshipsTheUsualPartNamesAreRead) {
    // With no _rels/.rels in the package, the core and custom parts can be found only by their
    // docProps names.
    ZipImage zip;
    zip.Add("[Content_Types].xml", kContentTypes)
        .Add("docProps/core.xml", kCore)
        .Add(
            "docProps/custom.xml",
            R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/custom-properties" )"
            R"(xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">)"
            R"(<property name="b"><vt:bool>true</vt:bool></property><property name="a"><vt:r8>2.5</vt:r8></property>)"
            R"(<property name="n"><vt:i4>x</vt:i4></property><property><vt:lpwstr>nameless</vt:lpwstr></property>)"
            R"(<property name="v"><vt:vector size="1" baseType="lpstr"><vt:lpstr>q</vt:lpstr></vt:vector></property>)"
            R"(<property name="c"><vt:cy>12.34</vt:cy></property><property name="d"><vt:date>2001-02-03T04:05:06Z</vt:date></property>)"
            R"(</Properties>)");
    auto doc = Read(zip.Build());
    ASSERT_TRUE(doc.ok());
    EXPECT_EQ(doc->Get(DocumentField::Title)->text, "T & more");
    const auto& c = doc->customProperties;
    // All seven count, including the one without a name and the one whose number is unreadable;
    // dropping either would shift the indexes below.
    ASSERT_EQ(c.size(), 7u);
    EXPECT_EQ(*c[0].name, "b");  // document order
    EXPECT_TRUE(c[0].value.boolean);
    EXPECT_EQ(c[1].value.real, 2.5);
    EXPECT_EQ(c[1].value.type, kVtR8);
    // The element says vt:i4 but holds "x", so the entry stays in the list without a usable value.
    EXPECT_EQ(c[2].value.kind, Kind::Unsupported);
    EXPECT_FALSE(c[3].name);
    EXPECT_EQ(c[4].value.kind, Kind::Vector);
    // Currency is held as an integer in ten-thousandths: 12.34 * 10,000 is 123,400.
    EXPECT_EQ(c[5].value.integer, 123400);
    EXPECT_EQ(c[6].value.unsignedInteger, testing::UtcFileTime(2001, 2, 3, 4, 5, 6));
    EXPECT_EQ(c[6].value.type, kVtDate);
}

TEST(OoxmlProperties, HostileXmlIsRefused) {
    // In the first document each entity repeats the one before ten times: a is 10 characters, b
    // 100, c 1,000 and d 10,000, so the title would have 30,000. That is small enough to expand
    // harmlessly, so a reader that did expand it would show up by returning a title.
    const std::string hostile[] = {
        // Entity expansion ("billion laughs").
        R"(<?xml version="1.0"?><!DOCTYPE t [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">)"
        R"(<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;"><!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">]>)"
        R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" )"
        R"(xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>&d;&d;&d;</dc:title></cp:coreProperties>)",
        // An external entity (a local file, or a fetch).
        R"(<?xml version="1.0"?><!DOCTYPE t [<!ENTITY x SYSTEM "file:///etc/passwd">]>)"
        R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" )"
        R"(xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>&x;</dc:title></cp:coreProperties>)",
        R"(<?xml version="1.0"?><!DOCTYPE t SYSTEM "http://example.invalid/t.dtd"><t/>)",
        // Not well formed.
        R"(<?xml version="1.0"?><cp:coreProperties><dc:title>open)",
    };
    for (const auto& core : hostile) {
        ZipImage zip;
        zip.Add("[Content_Types].xml", kContentTypes)
            .Add("docProps/core.xml", core)
            .Add("docProps/app.xml", kApp);
        auto doc = Read(zip.Build());
        // The refusal stays inside the core part: the package itself still reads, without a title.
        ASSERT_TRUE(doc.ok());
        EXPECT_FALSE(doc->Get(DocumentField::Title));
        EXPECT_EQ(doc->Get(DocumentField::AppName)->text,
                  "Microsoft Excel");  // other parts still read
    }
}

TEST(ZipArchive, RefusesBombsWrongChecksumsAndEncryptedMembers) {
    const std::string xml(200000, 'x');
    struct Case {
        const char* what;
        // The values after the data are, in order, whether to deflate, the flags, the size to
        // claim and the checksum to claim. Setting one of the last two makes the headers disagree
        // with the data.
        ZipImage::Member member;
        bool reads;
    };
    const Case cases[] = {
        {"stored", {"a", "hello"}, true},
        {"deflated", {"a", xml, true}, true},
        {"size far beyond what deflate can make", {"a", xml, true, 0, 2000000000}, false},
        {"size over the caller's limit", {"a", std::string(2 << 20, 'y'), true}, false},
        {"size that does not match", {"a", xml, true, 0, 199999}, false},
        {"stored size that does not match", {"a", "hello", false, 0, 6}, false},
        {"checksum", {"a", "hello", false, 0, -1, 1234}, false},
        {"encrypted", {"a", "hello", false, 1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZipImage image;
        image.members.push_back(c.member);
        Opened f(image.Build());
        auto zip = ZipArchive::Open(f.source);
        // Opening must succeed in each case, since these faults belong to a member and not to the
        // directory; they show only when that member is read.
        ASSERT_TRUE(zip.ok());
        // The leading slash is ignored as well, so a target written from the package root finds
        // its member.
        EXPECT_TRUE(zip->Contains("/A"));  // part names ignore case
        auto data = zip->Read("a", 1 << 20);
        EXPECT_EQ(data.ok(), c.reads);
        if (data.ok()) {
            EXPECT_EQ(data.value(), c.member.data);
        }
    }
}

TEST(ZipArchive, DamagedDirectoriesAreRefused) {
    const std::string good = Workbook().Build();
    // The end record is 22 bytes long when no archive comment follows, so this is where it starts.
    // The cases patch its fields: entry count at 10, directory size at 12 and directory offset at
    // 16.
    const std::size_t end = good.size() - 22;
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
    };
    const Case cases[] = {
        {"no end record", [](std::string& b) { b.resize(b.size() - 22); }},
        {"directory beyond the file",
         [=](std::string& b) { testing::PutLe32(b, end + 16, 0x7FFFFFF0); }},
        {"more entries than the directory holds",
         [=](std::string& b) { testing::PutLe16(b, end + 10, 0xFFF0); }},
        {"directory size too large",
         [=](std::string& b) { testing::PutLe32(b, end + 12, 0xFFFFFFF0); }},
        {"zip64 without its records",
         [=](std::string& b) { testing::PutLe32(b, end + 16, 0xFFFFFFFF); }},
        {"tiny", [](std::string& b) { b = "PK\x03\x04"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = good;
        c.damage(bytes);
        EXPECT_FALSE(Read(bytes).ok());
    }
    // A local header that is not one leaves that part unread, not the package.
    std::string bytes = good;
    // Searching from 1 skips the first member's header at offset 0 and finds the second,
    // _rels/.rels. The directory still lists that member, so the fault appears only when its data
    // is wanted.
    const std::size_t at = bytes.find("PK\x03\x04", 1);
    bytes[at + 2] = 'X';
    EXPECT_TRUE(Read(bytes).ok());
}

TEST(DocumentProperties, ReadsOnlyCompoundFilesAndPackages) {
    EXPECT_FALSE(Read("").ok());
    EXPECT_FALSE(Read("plain text, long enough").ok());
    ZipImage plainZip;
    plainZip.Add("readme.txt", "not a package");
    EXPECT_FALSE(Read(plainZip.Build()).ok());
    EXPECT_FALSE(GetDocumentProperties(kFixtures + "/ole").ok());  // a folder
    EXPECT_FALSE(GetDocumentProperties(kFixtures + "/ole/missing.doc").ok());

    auto doc = GetDocumentProperties(kFixtures + "/ole/poi_TestShiftJIS.doc");
    ASSERT_TRUE(doc.ok());
    EXPECT_EQ(doc->Get(DocumentField::Title)->text, "第1章");  // code page 932
    // The major version is in the upper 16 bits and the build in the lower: 9 * 65,536 + 3,821 is
    // 593,645.
    EXPECT_EQ(doc->Get(DocumentField::Version)->integer, (9 << 16) | 3821);
}

TEST(DocumentProperties, PowerPointMacrosComeFromTheCurrentDocument) {
    struct Case {
        const char* file;
        bool macros;
    };
    const Case cases[] = {{"poi_SimpleMacro.ppt", true},
                          {"poi_SampleShow.ppt", false},
                          {"exiftool_FlashPix.ppt", false}};
    for (const auto& c : cases) {
        auto doc = GetDocumentProperties(kFixtures + "/ole/" + c.file);
        ASSERT_TRUE(doc.ok()) << c.file;
        EXPECT_EQ(doc->hasMacros, c.macros) << c.file;
    }
    // Without the Current User stream, the last document container decides.
    std::string bytes = Slurp(kFixtures + "/ole/poi_SimpleMacro.ppt");
    // Stream names are stored as UTF-16 in the compound file's directory, so the search has to use
    // the same form.
    const std::string name = testing::Utf16("Current User");
    const std::size_t at = bytes.find(name);
    ASSERT_NE(at, std::string::npos);
    // Overwrites the low byte of the first letter, turning the name into "Xurrent User". Its
    // length and the rest of the file stay as they were, so only the lookup by name fails.
    bytes[at] = 'X';
    auto doc = Read(bytes);
    ASSERT_TRUE(doc.ok());
    EXPECT_TRUE(doc->hasMacros);
}

}  // namespace
}  // namespace kelvane::formats

namespace kelvane::formats {
namespace {

TEST(DocumentProperties, ReadsOnlyWhatIsAskedFor) {
    // Nothing is asked for until it is set, so macros and custom properties stay off here.
    DocumentRequest titleOnly;
    titleOnly.fields.set(std::size_t(DocumentField::Title));
    for (const char* file : {"/ole/poi_SimpleMacro.ppt", "/ole/exiftool_FlashPix.ppt",
                             "/ooxml/exiftool_OOXML.docx", "/ooxml/poi_SimpleMacro.xlsm"}) {
        SCOPED_TRACE(file);
        auto all = GetDocumentProperties(kFixtures + file);
        auto some = GetDocumentProperties(kFixtures + file, titleOnly);
        ASSERT_TRUE(all.ok() && some.ok());
        // Compares only whether a title exists with what the full read found, so the test need not
        // know which fixtures have one.
        EXPECT_EQ(some->Get(DocumentField::Title).has_value(),
                  all->Get(DocumentField::Title).has_value());
        EXPECT_FALSE(some->Get(DocumentField::Company));  // another stream, another part
        // The test above finds macros in poi_SimpleMacro.ppt, so false here means that they were
        // not looked for, not that there are none.
        EXPECT_FALSE(some->hasMacros);
        EXPECT_TRUE(some->customProperties.empty());
    }
}

}  // namespace
}  // namespace kelvane::formats
