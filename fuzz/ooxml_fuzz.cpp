// Office Open XML packages. An input that begins with a byte below 5 is one
// part's XML, which is wrapped into a well-formed package here (a mutated zip
// seldom keeps its checksums, so the XML would hardly be reached); any other
// input is the package itself.
#include <libdeflate.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/byte_source.h"
#include "formats/document_properties.h"
#include "heads/office_heads.h"
#include "os/code_page_decoder.h"

using namespace kelvane;
using namespace kelvane::formats;

namespace {

std::string Le16(uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }
std::string Le32(uint32_t v) { return Le16(uint16_t(v)) + Le16(uint16_t(v >> 16)); }

std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string out, dir;
    for (const auto& [name, data] : members) {
        const uint32_t crc = libdeflate_crc32(0, data.data(), data.size());
        const uint32_t offset = uint32_t(out.size());
        const std::string sizes =
            Le32(crc) + Le32(uint32_t(data.size())) + Le32(uint32_t(data.size()));
        out += Le32(0x04034b50) + Le16(20) + Le16(0) + Le16(0) + Le32(0) + sizes +
               Le16(uint16_t(name.size())) + Le16(0) + name + data;
        dir += Le32(0x02014b50) + Le16(20) + Le16(20) + Le16(0) + Le16(0) + Le32(0) + sizes +
               Le16(uint16_t(name.size())) + Le16(0) + Le16(0) + Le16(0) + Le16(0) + Le32(0) +
               Le32(offset) + name;
    }
    const uint32_t dirOffset = uint32_t(out.size());
    out += dir + Le32(0x06054b50) + Le16(0) + Le16(0) + Le16(uint16_t(members.size())) +
           Le16(uint16_t(members.size())) + Le32(uint32_t(dir.size())) + Le32(dirOffset) + Le16(0);
    return out;
}

const char kRels[] =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="a" Type="x/officeDocument" Target="word/document.xml"/>)"
    R"(<Relationship Id="b" Type="x/metadata/core-properties" Target="docProps/core.xml"/>)"
    R"(<Relationship Id="c" Type="x/extended-properties" Target="docProps/app.xml"/>)"
    R"(<Relationship Id="d" Type="x/custom-properties" Target="docProps/custom.xml"/></Relationships>)";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string package;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    if (size > 0 && data[0] < 5) {
        static const char* const parts[] = {"docProps/core.xml", "docProps/app.xml",
                                            "docProps/custom.xml", "_rels/.rels",
                                            "word/_rels/document.xml.rels"};
        std::vector<std::pair<std::string, std::string>> members = {
            {"[Content_Types].xml", "<Types/>"}, {"word/vbaProject.bin", "x"}};
        const std::string part = parts[data[0]];
        members.emplace_back(part, std::string(input.substr(1)));
        if (part != "_rels/.rels") members.emplace_back("_rels/.rels", kRels);
        package = StoredZip(members);
        input = package;
    }
    MemoryByteSource source({reinterpret_cast<const uint8_t*>(input.data()), input.size()});
    auto doc = ReadOoxmlDocumentProperties(source, ReaderContext{os::SystemCodePageDecoder()});
    if (doc) {
        for (const auto& f : doc->fields)
            if (f) (void)PropertyValueText(*f);
        for (const auto& c : doc->customProperties) (void)PropertyValueText(c.value);
    }
    return 0;
}
