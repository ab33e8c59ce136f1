// The two text forms of the settings: the store's file and an INI setting
// file. Parsing must never fail or read out of bounds, and what the store
// writes must read back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "settings/ini_document.h"
#include "settings/store_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);

    kelvane::StoreDocument store = kelvane::StoreDocument::Parse(text);
    const std::string formatted = store.Format();
    if (kelvane::StoreDocument::Parse(formatted).Format() != formatted) __builtin_trap();
    store.Set("Settings", "Folder", text.substr(0, 64));
    if (*kelvane::StoreDocument::Parse(store.Format()).Find("Settings", "Folder") !=
        text.substr(0, 64))
        __builtin_trap();

    kelvane::IniDocument ini = kelvane::IniDocument::Parse(text);
    for (const auto& section : ini.SectionNames()) ini.Keys(section);
    ini.Get("FileType", "FileType");
    ini.Get("Settings", "Heads", 7);
    ini.Set("Settings", "Folder", "/data");
    ini.EraseSection("FolderHistory");
    kelvane::IniDocument::Parse(ini.Format());
    return 0;
}
