// The PE reader on arbitrary bytes: resource lookup, then every kind of
// sub-block query on whatever block it finds. The block parser is also fed
// the input itself, since a version tree is reachable only through a valid
// resource directory otherwise.
#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/pe_version.h"

using namespace kelvane;
using namespace kelvane::formats;

static void QueryAll(std::span<const uint8_t> block) {
    (void)QueryFixedFileInfo(block);
    auto translations = QueryTranslations(block);
    (void)QueryVersionString(block, "\\StringFileInfo\\040904E4\\CompanyName");
    (void)QueryVersionString(block, "\\StringFileInfo\\04090000\\Assembly Version");
    if (translations && !translations->empty()) {
        char table[9];
        static const char* hex = "0123456789ABCDEF";
        uint32_t t = translations->front();
        uint32_t v = ((t & 0xFFFF) << 16) | (t >> 16);
        for (int i = 0; i < 8; ++i) table[i] = hex[(v >> (28 - 4 * i)) & 0xF];
        table[8] = 0;
        (void)QueryVersionString(block,
                                 std::string("\\StringFileInfo\\") + table + "\\FileVersion");
    }
    (void)QueryVersionValue(block, "\\\\a\\\\b\\c\\d\\e\\f");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    MemoryByteSource source(bytes);
    auto block = ReadVersionBlock(source);
    if (block) QueryAll(block.value());
    QueryAll(bytes);
    return 0;
}
