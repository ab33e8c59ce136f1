#pragma once
// Shortcut heads: what a shortcut (.lnk) points to and how it starts; for a
// symbolic link, its target.
#include <functional>
#include <optional>
#include <string>

#include "core/read_shortage.h"
#include "core/result.h"
#include "formats/shell_link.h"
#include "heads/head_context.h"

namespace kelvane {

enum class ShortcutHead {
    Target,
    Arguments,
    Description,
    Hotkey,
    WindowStyle,
    WorkingFolder,
    IconLocation
};
std::string ShortcutHeadValue(ShortcutHead head, const EntryContext& ctx);

// Reads one shortcut (the .lnk reader; tests count its calls).
using ShortcutReader = std::function<Result<formats::ShellLink>(const std::string&)>;

// The one-entry shortcut cache: the last path asked and its shortcut, or
// none when it could not be read as one, so that a row's seven heads read the
// file once. Paths compare exactly. One per worker and run (RowCaches).
class ShortcutCache {
public:
    ShortcutCache() = default;  // reads the files whose names end in ".lnk"
    explicit ShortcutCache(ShortcutReader reader);
    // The worker's hold on the walk's top, beneath which the shortcuts are
    // opened (null: by their paths).
    void SetTree(os::WalkBase* tree) { m_tree = tree; }
    // A read that failed for want of descriptors or memory (the row then
    // fails the run).
    ReadShortage shortage;
    std::string GetShortcutProperty(const std::string& path, ShortcutHead head);

private:
    ShortcutReader m_reader;  // none: the files whose names end in ".lnk"
    os::WalkBase* m_tree = nullptr;
    bool m_valid = false;
    std::string m_path;
    std::optional<formats::ShellLink> m_link;
};

// The word for a window style: 1 "通常のウィンドウ", 3 "最大化", 7 "最小化".
std::string WindowStyleText(int style);

}  // namespace kelvane
