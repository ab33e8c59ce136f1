#include "os/mime_types.h"

// The shell headers need the types of windows.h first.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on
#include "os/windows/wide_path.h"

namespace kelvane::os {

// The shell's own type names, by extension (the shell names types so): a
// folder is "File folder", an unknown extension "XYZ File" in the user's
// language.
std::string FileTypeDescription(std::string_view fileName, uint32_t /*mode*/, bool isDirectory,
                                std::string_view /*fullPath*/, TypeDescriptions& descriptions) {
    std::string key;
    if (isDirectory) {
        key = "\\";
    } else {
        const std::size_t dot = fileName.rfind('.');
        key = dot == std::string_view::npos ? std::string() : std::string(fileName.substr(dot));
    }
    return descriptions.Of(key.c_str());
}

std::string TypeDescriptions::Of(const char* key) {
    const std::string k = key;
    if (auto found = m_texts.find(k); found != m_texts.end()) return found->second;
    const bool folder = k == "\\";
    const std::wstring name = folder ? L"folder" : L"file" + windows::Wide(k);
    SHFILEINFOW info{};
    std::string text;
    if (::SHGetFileInfoW(name.c_str(), folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL,
                         &info, sizeof info, SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES))
        text = windows::Narrow(info.szTypeName);
    m_texts.emplace(k, text);
    return text;
}

}  // namespace kelvane::os
