#include "heads/shortcut_heads.h"

#include <string_view>
#include <utility>

#include "heads/format_files.h"

namespace kelvane {
namespace {

bool HasLinkExtension(std::string_view path) {
    if (path.size() < 4) return false;
    std::string_view ext = path.substr(path.size() - 4);
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return ext[0] == '.' && lower(ext[1]) == 'l' && lower(ext[2]) == 'n' && lower(ext[3]) == 'k';
}

Result<formats::ShellLink> ReadShortcutFile(const std::string& path) {
    // Only a name ending in ".lnk" is taken for a shortcut, as the shell
    // does; other files are not even opened.
    if (!HasLinkExtension(path)) return FormatError("not a shortcut name");
    return ReadShellLinkFile(path);
}

}  // namespace

ShortcutCache::ShortcutCache(ShortcutReader reader) : m_reader(std::move(reader)) {}

std::string ShortcutCache::GetShortcutProperty(const std::string& path, int kind) {
    if (!m_valid || path != m_path) {
        m_valid = true;
        m_path = path;
        m_link.reset();
        auto link = m_reader(path);
        if (link) m_link = std::move(link.value());
    }
    if (!m_link) return {};
    const formats::ShellLink& l = *m_link;
    switch (kind) {
        case 0:
            return l.targetPath;
        case 1:
            return l.arguments;
        case 2:
            return l.description;
        case 3:
            return l.hotkey;
        case 4:
            return WindowStyleText(l.windowStyle);
        case 5:
            return l.workingDirectory;
        case 6:
            return l.iconLocation;
        default:
            return {};
    }
}

std::string WindowStyleText(int style) {
    switch (style) {
        case 1:
            return "通常のウィンドウ";
        case 3:
            return "最大化";
        case 7:
            return "最小化";
        default:
            return {};
    }
}

std::string GetShortcutProperty(const std::string& path, int kind) {
    thread_local ShortcutCache cache(ReadShortcutFile);
    return cache.GetShortcutProperty(path, kind);
}

std::string ShortcutHeadValue(int selector, const char*, const EntryContext& ctx) {
    if (ctx.entry.IsDirectory()) return {};
    return GetShortcutProperty(std::string(ctx.fullPath), selector);
}

}  // namespace kelvane
