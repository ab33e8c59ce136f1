// Office Open XML packages. An input that begins with a byte below 5 is one
// part's XML, which is wrapped into a well-formed package here (a mutated zip
// seldom keeps its checksums, so the XML would hardly be reached); any other
// input is the package itself. What the reader makes is checked against the
// budget for the input's size.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/byte_source.h"
#include "document_budget.h"
#include "formats/document_properties.h"
#include "heads/office_heads.h"
#include "os/code_page_decoder.h"
#include "stored_zip.h"

using namespace kelvane;
using namespace kelvane::formats;

namespace {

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
        package = fuzz::StoredZip(members);
        input = package;
    }
    fuzz::Stopwatch clock;
    MemoryByteSource source({reinterpret_cast<const uint8_t*>(input.data()), input.size()});
    auto doc = ReadOoxmlDocumentProperties(source, ReaderContext{os::SystemCodePageDecoder()});
    if (doc) fuzz::CheckBudget(doc.value(), fuzz::PackageBudget(size), size, clock);
    return 0;
}
