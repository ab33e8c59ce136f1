#include "text/wildcard.h"

#include "core/ascii.h"
#include "text/utf8_text.h"

namespace kelvane::text {

Wildcard::Wildcard(std::string_view foldedPattern)
    : m_all(foldedPattern == "*" || foldedPattern == "*.*"), m_none(foldedPattern.empty()) {
    if (m_all || m_none) return;
    const std::u32string p = Utf8ToUtf32(foldedPattern);
    if (p.size() >= 2 && p[0] == U'*' && p.find_first_of(U"*?", 1) == std::u32string::npos) {
        m_suffixOnly = true;
        m_suffix = p.substr(1);
        return;
    }
    m_pattern = GlobPattern::Wildcard(p);
    // "name.*" also matches "name": an empty extension counts as one.
    if (p.size() >= 2 && p.compare(p.size() - 2, 2, U".*") == 0)
        m_withoutExtension = GlobPattern::Wildcard(std::u32string_view(p).substr(0, p.size() - 2));
}

bool Wildcard::Matches(std::u32string_view foldedName) const {
    if (m_all) return true;
    if (m_none) return false;
    if (m_suffixOnly) return foldedName.ends_with(m_suffix);
    return m_pattern.Matches(foldedName) ||
           (m_withoutExtension && m_withoutExtension->Matches(foldedName));
}

bool WildcardMatchAscii(std::string_view pattern, std::string_view name) {
    const Wildcard wildcard(AsciiToUpper(pattern));
    return wildcard.MatchesAll() || wildcard.Matches(Utf8ToUtf32(AsciiToUpper(name)));
}

}  // namespace kelvane::text
