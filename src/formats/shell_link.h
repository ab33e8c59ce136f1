#pragma once
// Windows shortcut files (.lnk, MS-SHLLINK), read straight from their bytes,
// giving the seven values in the forms the shell-scripting object's shortcut
// gives them.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/byte_source.h"
#include "core/result.h"
#include "text/code_page_decoder.h"

namespace kelvane::formats {

struct ShellLink {
    // From LinkInfo (local base path + common path suffix, or network share
    // + suffix), else the ID list's file-system items, else the
    // environment-variable block (variables left as written).
    std::string targetPath;
    std::string arguments;
    std::string description;
    std::string hotkey;   // "Ctrl+Alt+K", "Alt+Shift+F1"; empty when none
    int windowStyle = 1;  // 1 normal, 3 maximised, 7 minimised
    std::string workingDirectory;
    std::string iconLocation;  // "path,index"
};

// Largest shortcut file read; what lies beyond is ignored.
constexpr std::size_t kMaxShellLinkBytes = 1 << 20;

// nullopt when bytes are not a shortcut or are damaged (a header or a
// section that does not fit). Narrow strings, whose code page the file does
// not record, go through decoder.
std::optional<ShellLink> ParseShellLink(std::span<const uint8_t> bytes,
                                        const text::CodePageDecoder& decoder);
// The same for the first kMaxShellLinkBytes of a source.
Result<ShellLink> ReadShellLink(ByteSource& source, const text::CodePageDecoder& decoder);

// Text of a HotKeyFlags word (low byte virtual key, high byte modifiers).
std::string HotkeyText(uint16_t hotkey);

}  // namespace kelvane::formats
