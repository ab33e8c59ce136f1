#pragma once
// The one pattern matcher behind the directory-search wildcard ("*", "?")
// and the like-operator of the exclusion patterns ("*", "?", "#", "[...]"):
// a pattern is compiled once and matched over code points. Case folding is
// the caller's business (both sides folded alike beforehand).
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvane::text {

class GlobPattern {
public:
    // The wildcard syntax: "*" any run, "?" one code point, anything else
    // itself.
    static GlobPattern Wildcard(std::u32string_view pattern);
    // The like syntax: "*", "?", "#" one digit, "[abc]", "[!abc]" and ranges
    // "[a-z]"; "[]" stands for nothing; anything else itself. Nothing when a
    // "[" has no "]" or a range runs backwards ("[z-a]").
    static std::optional<GlobPattern> Like(std::u32string_view pattern);

    // Whether the whole text matches. A "*" that fails is retried one code
    // point further on, so the cost is at most pattern × text steps and no
    // pattern can run away.
    bool Matches(std::u32string_view text) const;

private:
    enum class Kind : uint8_t {
        Literal,  // the code point ch
        AnyOne,   // any one code point
        AnyRun,   // any run of code points, the empty one included
        Digit,    // one of 0-9
        Class,    // one code point in (not in, when negated) m_ranges[first, last)
    };
    struct Token {
        Kind kind = Kind::Literal;
        bool negated = false;
        char32_t ch = 0;
        uint32_t first = 0, last = 0;
    };

    bool MatchesOne(const Token& t, char32_t c) const;

    std::vector<Token> m_tokens;
    std::vector<std::pair<char32_t, char32_t>> m_ranges;  // inclusive
};

}  // namespace kelvane::text
