// OpenDocument files. An input that begins with byte 0 is a meta.xml, which
// is wrapped into a package here; byte 1, a flat XML file; any other input
// is the package itself. The properties' yield is checked against the
// budget for the input's size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string package;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    if (size > 0 && data[0] == 0) {
        package = fuzz::StoredZip({{"mimetype", "application/vnd.oasis.opendocument.text"},
                                   {"meta.xml", std::string(input.substr(1))},
                                   {"Basic/Standard/Module1.xml", "<m/>"}});
        input = package;
    } else if (size > 0 && data[0] == 1) {
        input.remove_prefix(1);
    }
    fuzz::Stopwatch clock;
    MemoryByteSource source({reinterpret_cast<const uint8_t*>(input.data()), input.size()});
    auto doc = ReadOpenDocumentProperties(source, ReaderContext{os::SystemCodePageDecoder()});
    if (doc) fuzz::CheckBudget(doc.value(), fuzz::PackageBudget(size), size, clock);
    return 0;
}
