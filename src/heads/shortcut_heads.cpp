#include "heads/shortcut_heads.h"

#include <string_view>
#include <utility>

#include "core/ascii.h"
#include "heads/format_files.h"
#include "heads/row_caches.h"
#include "os/directory_search.h"

namespace kelvane {
namespace {

bool HasLinkExtension(std::string_view path) {
    return path.size() >= 4 && EqualsIgnoringAsciiCase(path.substr(path.size() - 4), ".lnk");
}

Result<formats::ShellLink> ReadShortcutFile(const std::string& path, os::WalkBase* tree) {
    // Only a name ending in ".lnk" is taken for a shortcut, as the shell
    // does; other files are not even opened.
    if (!HasLinkExtension(path)) return FormatError("not a shortcut name");
    return ReadShellLinkFile(path, tree);
}

}  // namespace

ShortcutCache::ShortcutCache(ShortcutReader reader) : m_reader(std::move(reader)) {}

std::string ShortcutCache::GetShortcutProperty(const std::string& path, ShortcutHead head) {
    if (!m_valid || path != m_path) {
        m_valid = true;
        m_path = path;
        m_link.reset();
        auto link = m_reader ? m_reader(path) : ReadShortcutFile(path, m_tree);
        if (link)
            m_link = std::move(link.value());
        else
            shortage.Note(link.error());
    }
    if (!m_link) return {};
    const formats::ShellLink& l = *m_link;
    switch (head) {
        case ShortcutHead::Target:
            return l.targetPath;
        case ShortcutHead::Arguments:
            return l.arguments;
        case ShortcutHead::Description:
            return l.description;
        case ShortcutHead::Hotkey:
            return l.hotkey;
        case ShortcutHead::WindowStyle:
            return WindowStyleText(l.windowStyle);
        case ShortcutHead::WorkingFolder:
            return l.workingDirectory;
        case ShortcutHead::IconLocation:
            return l.iconLocation;
    }
    return {};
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

std::string ShortcutHeadValue(ShortcutHead head, const EntryContext& ctx) {
    // A symbolic link is the shortcut of this desktop: its target as the
    // link holds it, whatever it names (a folder, nothing at all); a link has
    // none of the other properties.
    if (ctx.entry.isSymlink) {
        if (head != ShortcutHead::Target) return {};
        auto target = os::ReadSymbolicLink(std::string(ctx.fullPath));
        return target ? target.value() : std::string();
    }
    if (ctx.entry.IsDirectory()) return {};
    return ctx.caches.shortcut.GetShortcutProperty(std::string(ctx.fullPath), head);
}

}  // namespace kelvane
