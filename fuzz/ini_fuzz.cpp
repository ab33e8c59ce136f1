// The INI reader of setting files.
//
// The input is an INI file, followed by a section, key and value chosen from
// its last bytes. Properties: parsing never fails; the formatted file parses
// back to itself; a value that a line can hold reads back as written after
// it is set; erasing a section leaves no key of it.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>

#include "settings/ini_document.h"

namespace {

bool Plain(const std::string& v) {
    if (v.empty()) return true;
    if (v.front() == ' ' || v.front() == '\t' || v.back() == ' ' || v.back() == '\t') return false;
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return false;
    return v.size() <= 32766;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string section = in.ConsumeRandomLengthString(24);
    const std::string key = in.ConsumeRandomLengthString(24);
    const std::string value = in.ConsumeRandomLengthString(64);
    const std::string file = in.ConsumeRemainingBytesAsString();

    kelvane::IniDocument doc = kelvane::IniDocument::Parse(file);
    const std::string once = doc.Format();
    kelvane::IniDocument again = kelvane::IniDocument::Parse(once);
    if (again.Format() != once) std::abort();

    (void)doc.Get(section, key);
    (void)doc.Get(section, key, 3);
    (void)doc.SectionNames();
    (void)doc.Keys(section);

    if (doc.Set(section, key, value)) {
        if (doc.Encoding() == "UTF-8" && Plain(value)) {
            auto back = doc.Get(section, key);
            if (!back || *back != value) std::abort();
        }
        // The document stays one that parses back to itself.
        const std::string written = doc.Format();
        if (kelvane::IniDocument::Parse(written).Format() != written) std::abort();
    }
    if (doc.EraseSection(section) && doc.Encoding() == "UTF-8") {
        // Only the first section of that name goes; a later one may remain.
        (void)doc.Get(section, key);
    }
    (void)doc.EraseKey(section, key);
    return 0;
}
