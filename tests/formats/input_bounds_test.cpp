// What a document may cost is bounded by its size: hostile documents whose
// values, elements or records multiply are refused, and a cancelled run
// stops a reader.
#include <gtest/gtest.h>

#include <atomic>

#include "formats/document_properties.h"
#include "formats/property_set.h"
#include "office_builders.h"
#include "os/code_page_decoder.h"

namespace kelvane::formats {
namespace {

using testing::Le16;
using testing::Le32;
using testing::Opened;
using testing::ZipImage;

const ReaderContext kContext{os::SystemCodePageDecoder()};

// A source that counts the bytes its readers asked for.
class CountingSource final : public ByteSource {
public:
    explicit CountingSource(const std::string& bytes) : m_inner(testing::AsSpan(bytes)) {}
    uint64_t Size() const override { return m_inner.Size(); }
    Result<void> ReadAt(uint64_t offset, void* dst, std::size_t n) override {
        read += n;
        return m_inner.ReadAt(offset, dst, n);
    }
    uint64_t read = 0;

private:
    MemoryByteSource m_inner;
};

// A property set whose slots all name one stored string of `bytes` bytes.
std::string OneValueManySlots(const FormatId& id, uint32_t firstId, uint32_t slots,
                              std::size_t bytes) {
    const std::string value =
        Le16(kVtLpstr) + Le16(0) + Le32(uint32_t(bytes)) + std::string(bytes, 'x');
    const uint32_t valueAt = 8 + 8 * slots;
    std::string table;
    for (uint32_t i = 0; i < slots; ++i) table += Le32(firstId + i) + Le32(valueAt);
    const std::string section =
        Le32(uint32_t(8 + table.size() + value.size())) + Le32(slots) + table + value;
    return Le16(0xFFFE) + Le16(0) + Le32(0x00020005) + std::string(16, '\0') + Le32(1) +
           std::string(reinterpret_cast<const char*>(id.data()), 16) + Le32(48) + section;
}

TEST(InputBounds, PropertySetSlotsNamingOneValueAreRefused) {
    // 2,000 slots on one 32 KiB string: a 50 KB stream that would make 64 MB.
    const std::string hostile = OneValueManySlots(kSummaryInformationId, 2, 2000, 32 * 1024);
    auto set = ParsePropertySetStream(hostile, os::SystemCodePageDecoder());
    ASSERT_FALSE(set.ok());
    EXPECT_EQ(set.error().kind, ErrorKind::Limit);
    // A few slots on the same value are within the budget.
    EXPECT_TRUE(ParsePropertySetStream(OneValueManySlots(kSummaryInformationId, 2, 3, 32 * 1024),
                                       os::SystemCodePageDecoder())
                    .ok());

    // In a document, the whole property set goes: no field, no row value.
    testing::CompoundFileImage cf;
    cf.children.push_back({"\005SummaryInformation", false, hostile});
    Opened doc(cf.Build());
    auto props = ReadCompoundDocumentProperties(doc.source, kContext);
    ASSERT_FALSE(props.ok());
    EXPECT_EQ(props.error().kind, ErrorKind::Limit);

    // Custom properties: each within the stream's budget, together more
    // than one field may hold.
    testing::CompoundFileImage many;
    many.version4 = true;
    many.children.push_back({"\005DocumentSummaryInformation", false,
                             OneValueManySlots(kUserDefinedPropertiesId, 2, 4, 1200 * 1024)});
    Opened custom(many.Build());
    DocumentRequest request;
    request.customProperties = true;
    auto customProps = ReadCompoundDocumentProperties(custom.source, kContext, request);
    ASSERT_FALSE(customProps.ok());
    EXPECT_EQ(customProps.error().kind, ErrorKind::Limit);
}

const char kContentTypes[] =
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)";
const char kApp[] =
    R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties">)"
    R"(<Application>Calc</Application></Properties>)";

std::string Core(const std::string& inside) {
    return R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" )"
           R"(xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>T</dc:title>)" +
           inside + "</cp:coreProperties>";
}

TEST(InputBounds, XmlPartsBeyondTheirLimitsGiveNoValues) {
    std::string manyElements, manyAttributes = "<x", deep;
    for (int i = 0; i < 200000; ++i) manyElements += "<e/>";
    for (int i = 0; i < 1000; ++i) manyAttributes += " a" + std::to_string(i) + "=\"\"";
    manyAttributes += "/>";
    for (int i = 0; i < 100; ++i) deep += "<d>";
    for (int i = 0; i < 100; ++i) deep += "</d>";
    for (const std::string* inside : {&manyElements, &manyAttributes, &deep}) {
        ZipImage zip;
        zip.Add("[Content_Types].xml", kContentTypes)
            .Add("docProps/core.xml", Core(*inside), true)
            .Add("docProps/app.xml", kApp);
        Opened package(zip.Build());
        auto doc = ReadOoxmlDocumentProperties(package.source, kContext);
        ASSERT_TRUE(doc.ok());
        EXPECT_FALSE(doc->Get(DocumentField::Title)) << inside->substr(0, 40);
        EXPECT_EQ(doc->Get(DocumentField::AppName)->text, "Calc");  // other parts still read
    }
    // Within the limits the same part reads.
    ZipImage fine;
    fine.Add("[Content_Types].xml", kContentTypes).Add("docProps/core.xml", Core("<e a=\"1\"/>"));
    Opened package(fine.Build());
    auto doc = ReadOoxmlDocumentProperties(package.source, kContext);
    ASSERT_TRUE(doc.ok());
    EXPECT_EQ(doc->Get(DocumentField::Title)->text, "T");

    // Custom properties larger than one field may hold.
    std::string custom =
        R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/custom-properties" )"
        R"(xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">)";
    const std::string big(1u << 20, 'v');
    for (int i = 0; i < 5; ++i)
        custom += "<property name=\"p\"><vt:lpwstr>" + big + "</vt:lpwstr></property>";
    custom += "</Properties>";
    ZipImage large;
    large.Add("[Content_Types].xml", kContentTypes).Add("docProps/custom.xml", custom, true);
    Opened largePackage(large.Build());
    auto largeDoc = ReadOoxmlDocumentProperties(largePackage.source, kContext);
    ASSERT_FALSE(largeDoc.ok());
    EXPECT_EQ(largeDoc.error().kind, ErrorKind::Limit);
}

// A PowerPoint stream of one persist directory `directoryBytes` long and
// `edits` user edit atoms that all name it.
std::string PowerPointWithSharedDirectory(uint32_t directoryBytes, uint32_t edits) {
    std::string stream =
        Le16(0) + Le16(0x1772) + Le32(directoryBytes) + std::string(directoryBytes, '\0');
    uint32_t previous = 0;
    for (uint32_t i = 0; i < edits; ++i) {
        const uint32_t at = uint32_t(stream.size());
        stream += Le16(0) + Le16(0x0FF5) + Le32(28) + Le32(0) + Le32(0) + Le32(previous) + Le32(0) +
                  Le32(1) + Le32(0) + Le32(0);
        previous = at;
    }
    const std::string currentUser = Le16(0) + Le16(0x0FF6) + Le32(20) + Le32(20) +
                                    Le32(0xE391C05F) + Le32(previous) + std::string(8, '\0');
    testing::CompoundFileImage cf;
    cf.version4 = true;
    cf.children.push_back({"Current User", false, currentUser});
    cf.children.push_back({"PowerPoint Document", false, stream});
    return cf.Build();
}

TEST(InputBounds, PowerPointEditsScanEachPersistDirectoryOnce) {
    const std::string bytes = PowerPointWithSharedDirectory(64 * 1024, 2000);
    CountingSource source(bytes);
    DocumentRequest request;
    request.macros = true;
    auto doc = ReadCompoundDocumentProperties(source, kContext, request);
    ASSERT_TRUE(doc.ok());
    EXPECT_FALSE(doc->hasMacros);
    // Once through the directory and the edits, and once more for the
    // fallback's walk of the stream; not once per edit.
    EXPECT_LT(source.read, 8 * bytes.size());
}

TEST(InputBounds, ACancelledRunStopsTheReaders) {
    std::atomic<bool> cancel{true};
    const ReaderContext cancelled{os::SystemCodePageDecoder(), &cancel};
    testing::CompoundFileImage cf;
    cf.children.push_back(
        {"\005SummaryInformation", false, OneValueManySlots(kSummaryInformationId, 2, 1, 8)});
    Opened ole(cf.Build());
    ZipImage zip;
    zip.Add("[Content_Types].xml", kContentTypes).Add("docProps/core.xml", Core(""));
    Opened ooxml(zip.Build());
    for (Opened* doc : {&ole, &ooxml}) {
        EXPECT_TRUE(ReadDocumentProperties(doc->source, kContext).ok());
        auto stopped = ReadDocumentProperties(doc->source, cancelled);
        ASSERT_FALSE(stopped.ok());
        EXPECT_EQ(stopped.error().kind, ErrorKind::Limit);
    }
}

}  // namespace
}  // namespace kelvane::formats
