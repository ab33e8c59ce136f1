// Compound files and property set streams: the whole document reader, every
// stream of the container, and the input read as a property set stream on its
// own (mutations rarely reach one through a container). What the readers make
// is checked against the budget for the input's size.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/byte_source.h"
#include "document_budget.h"
#include "formats/compound_file.h"
#include "formats/document_properties.h"
#include "formats/property_set.h"
#include "heads/office_heads.h"
#include "os/code_page_decoder.h"

using namespace kelvane;
using namespace kelvane::formats;

namespace {

// Every stream below the root and its storages, up to a bound: a damaged
// tree may name the same entries from many storages.
void ReadStreams(const CompoundFile& cf, const CompoundEntry& storage, int depth, int& budget) {
    for (const auto& e : cf.Children(storage)) {
        if (--budget < 0) return;
        if (e.type == CompoundObjectType::Storage && depth < 2)
            ReadStreams(cf, e, depth + 1, budget);
        if (e.type != CompoundObjectType::Stream) continue;
        auto s = cf.OpenStream(e);
        if (!s) continue;
        unsigned char b[64];
        if (s->Size() >= sizeof b) (void)s->ReadAt(s->Size() - sizeof b, b, sizeof b);
        (void)s->ReadAll(1 << 20);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        fuzz::Stopwatch clock;
        MemoryByteSource source({data, size});
        auto doc =
            ReadCompoundDocumentProperties(source, ReaderContext{os::SystemCodePageDecoder()});
        if (doc) fuzz::CheckBudget(doc.value(), fuzz::CompoundBudget(size), size, clock);
    }
    {
        MemoryByteSource source({data, size});
        auto cf = CompoundFile::Open(source);
        int budget = 64;
        if (cf) ReadStreams(cf.value(), cf->Root(), 0, budget);
    }
    auto set = ParsePropertySetStream(std::string_view(reinterpret_cast<const char*>(data), size),
                                      os::SystemCodePageDecoder());
    if (set) {
        DocumentProperties all;
        for (const auto& s : set->sections)
            for (const auto& p : s.properties)
                all.customProperties.push_back({std::nullopt, p.value});
        fuzz::CheckBudget(all, fuzz::CompoundBudget(size), size, fuzz::Stopwatch());
    }
    return 0;
}
