#pragma once
// The text layer: pure functions of text (no locale, no file system), so
// that the list rules above it match and order names the same on every
// system; the listing (engine/folder_listing.h) matches names with this.
//
// The directory-search wildcard over names folded alike beforehand: "*" any
// run, "?" one character; "*" and "*.*" match every name, also one without
// a dot, and a trailing ".*" also matches the end of a name without
// extension; an empty pattern matches nothing. Folding is the caller's
// (the list folds by the locale's upper case); nothing here reads a locale.
#include <optional>
#include <string>
#include <string_view>

#include "text/glob.h"

namespace kelvane::text {

class Wildcard {
public:
    // foldedPattern: UTF-8, folded as the names will be.
    explicit Wildcard(std::string_view foldedPattern);

    // Every name matches: no name needs folding for it.
    bool MatchesAll() const { return m_all; }
    bool MatchesNothing() const { return m_none; }
    // name: the code points of a name folded as the pattern was.
    bool Matches(std::u32string_view foldedName) const;

private:
    bool m_all = false;
    bool m_none = false;
    // A pattern of "*" and then plain characters ("*.txt"), the commonest:
    // a name matches when it ends with them, no matcher needed.
    bool m_suffixOnly = false;
    std::u32string m_suffix;
    GlobPattern m_pattern;
    std::optional<GlobPattern> m_withoutExtension;  // for a pattern ending in ".*"
};

// Pattern against name, ASCII letters regardless of case, every other
// character as it is.
bool WildcardMatchAscii(std::string_view pattern, std::string_view name);

}  // namespace kelvane::text
