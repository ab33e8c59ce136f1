// Compound files and property set streams: the whole document reader, every
// stream of the container, and the input read as a property set stream on its
// own (mutations rarely reach one through a container).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "heads/office_heads.h"
#include "platform/byte_source.h"
#include "platform/compound_file.h"
#include "platform/document_properties.h"
#include "platform/property_set.h"

using namespace kelvane;
using namespace kelvane::platform;

namespace {

void Texts(const DocumentProperties& doc) {
    for (const auto& f : doc.fields)
        if (f) (void)PropertyValueText(*f);
    for (const auto& c : doc.customProperties) (void)PropertyValueText(c.value);
}

void ReadEveryStream(const CompoundFile& cf, const CompoundEntry& storage, int depth) {
    for (const auto& e : cf.Children(storage)) {
        if (e.type == CompoundObjectType::Storage && depth < 4) ReadEveryStream(cf, e, depth + 1);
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
        MemoryByteSource source({data, size});
        auto doc = ReadCompoundDocumentProperties(source);
        if (doc) Texts(doc.value());
    }
    {
        MemoryByteSource source({data, size});
        auto cf = CompoundFile::Open(source);
        if (cf) ReadEveryStream(cf.value(), cf->Root(), 0);
    }
    auto set = ParsePropertySetStream(std::string_view(reinterpret_cast<const char*>(data), size));
    if (set)
        for (const auto& s : set->sections)
            for (const auto& p : s.properties) (void)PropertyValueText(p.value);
    return 0;
}
