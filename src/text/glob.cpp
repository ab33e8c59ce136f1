/*
 * Compiles a pattern into a flat list of tokens and then walks that list over a text of code
 * points. Wildcard() and Like() differ only in syntax and feed the same matcher. A bracket class
 * keeps just two indexes in its token; its ranges lie in m_ranges, which the classes of a pattern
 * share. Matches() handles the runs itself and leaves the other kinds to MatchesOne().
 */
#include "text/glob.h"

namespace kelvane::text {

GlobPattern GlobPattern::Wildcard(std::u32string_view pattern) {
    GlobPattern g;
    g.m_tokens.reserve(pattern.size());
    for (const char32_t c : pattern) {
        const Kind kind = c == U'*' ? Kind::AnyRun : c == U'?' ? Kind::AnyOne : Kind::Literal;
        g.m_tokens.push_back({kind, false, c});
    }
    return g;
}

std::optional<GlobPattern> GlobPattern::Like(std::u32string_view p) {
    GlobPattern g;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const char32_t c = p[i];
        if (c == U'*') {
            g.m_tokens.push_back({Kind::AnyRun});
        } else if (c == U'?') {
            g.m_tokens.push_back({Kind::AnyOne});
        } else if (c == U'#') {
            g.m_tokens.push_back({Kind::Digit});
        } else if (c == U'[') {
            // The search starts right behind the "[", so a "]" can't be a member of a class:
            // "[]a]" is an empty class followed by the literals "a" and "]".
            const auto close = p.find(U']', i + 1);
            if (close == std::u32string_view::npos) return std::nullopt;
            Token t{Kind::Class};
            std::size_t j = i + 1;
            if (j < close && p[j] == U'!') {
                t.negated = true;
                ++j;
            }
            // "[!]" passes this test and becomes a negated class without ranges, which matches any
            // one code point.
            if (j == close && !t.negated) {  // "[]" stands for nothing
                i = close;
                continue;
            }
            t.first = uint32_t(g.m_ranges.size());
            for (; j < close; ++j) {
                // A "-" makes a range only with a member on both sides before the "]". In "[a-]"
                // the end j + 2 is the bracket itself, so "a" and "-" are stored as two single
                // members.
                if (j + 2 < close && p[j + 1] == U'-') {
                    if (p[j] > p[j + 2]) return std::nullopt;
                    g.m_ranges.emplace_back(p[j], p[j + 2]);
                    j += 2;
                } else {
                    g.m_ranges.emplace_back(p[j], p[j]);
                }
            }
            t.last = uint32_t(g.m_ranges.size());
            g.m_tokens.push_back(t);
            i = close;
        } else {
            g.m_tokens.push_back({Kind::Literal, false, c});
        }
    }
    return g;
}

bool GlobPattern::MatchesOne(const Token& t, char32_t c) const {
    switch (t.kind) {
        case Kind::Literal:
            return t.ch == c;
        case Kind::AnyOne:
            return true;
        case Kind::Digit:
            return c >= U'0' && c <= U'9';
        case Kind::Class: {
            bool in = false;
            for (uint32_t r = t.first; r < t.last && !in; ++r)
                in = c >= m_ranges[r].first && c <= m_ranges[r].second;
            return in != t.negated;
        }
        // Matches() consumes runs before it asks here, so this case only completes the switch.
        case Kind::AnyRun:
            return false;
    }
    return false;
}

bool GlobPattern::Matches(std::u32string_view text) const {
    constexpr std::size_t kNoStar = std::size_t(-1);
    const Token* const tokens = m_tokens.data();
    const std::size_t n = m_tokens.size();
    std::size_t ti = 0, si = 0, starT = kNoStar, starS = 0;
    while (si < text.size()) {
        if (ti < n) {
            const Token& t = tokens[ti];
            // "*" first: a text may hold a "*" itself, which the star must
            // not take as its literal match.
            if (t.kind == Kind::AnyRun) {
                starT = ti++;
                starS = si;
                continue;
            }
            if (t.kind == Kind::Literal ? t.ch == text[si] : MatchesOne(t, text[si])) {
                ++ti;
                ++si;
                continue;
            }
        }
        // Reached on a mismatch and also when the tokens are used up but text is left, as with "a"
        // on "ab".
        if (starT == kNoStar) return false;
        // Only the latest star is retried, since it can absorb whatever a longer run of an earlier
        // one would. "*ab" on "aab" fails at the second "a", restarts with starS = 1 and then
        // matches to the end.
        ti = starT + 1;
        si = ++starS;
    }
    while (ti < n && tokens[ti].kind == Kind::AnyRun) ++ti;
    return ti == n;
}

}  // namespace kelvane::text
