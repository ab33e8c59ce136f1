// The reader of the settings store file.
//
// The input is a store file, followed by a section, key and value chosen from
// its last bytes. Properties: parsing never fails; what it read is written
// and read back unchanged; any value stored under a storable name comes back
// exactly, and so do the stored texts of numbers and Booleans.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>

#include "settings/store_document.h"
#include "settings/value_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string section = in.ConsumeRandomLengthString(24);
    const std::string key = in.ConsumeRandomLengthString(24);
    const std::string value = in.ConsumeRandomLengthString(64);
    const std::string file = in.ConsumeRemainingBytesAsString();

    kelvane::StoreDocument doc = kelvane::StoreDocument::Parse(file);
    const std::string once = doc.Format();
    if (kelvane::StoreDocument::Parse(once).Format() != once) std::abort();

    (void)doc.Section(section);
    if (const std::string* v = doc.Find(section, key)) {
        (void)kelvane::ParseIntegerText(*v);
        (void)kelvane::ParseBooleanText(*v);
    }
    const bool storable = kelvane::StoreDocument::IsStorableName(section) &&
                          kelvane::StoreDocument::IsStorableName(key);
    if (doc.Set(section, key, value) != storable) std::abort();
    if (storable) {
        const kelvane::StoreDocument back = kelvane::StoreDocument::Parse(doc.Format());
        const std::string* v = back.Find(section, key);
        if (!v || *v != value) std::abort();
        if (back.Format() != doc.Format()) std::abort();
    }

    if (auto n = kelvane::ParseIntegerText(value)) {
        if (kelvane::ParseIntegerText(std::to_string(*n)) != n) std::abort();
    }
    if (auto b = kelvane::ParseBooleanText(value)) {
        if (kelvane::ParseBooleanText(kelvane::BooleanText(*b)) != b) std::abort();
    }
    (void)doc.Erase(section, key);
    (void)doc.EraseSection(section);
    return 0;
}
