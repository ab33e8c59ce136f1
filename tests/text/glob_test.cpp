/*
 * Proves the pattern matcher against a slow but obvious definition instead of hand-picked
 * examples. Patterns are assembled from pieces whose meaning is stated beside their text, then
 * compiled by GlobPattern and matched against short texts. Reference works on the pieces alone, so
 * it never parses a pattern and cannot share a parsing error with GlobPattern. Both syntaxes go
 * through the same check, differing only in their pieces and the flag.
 */
#include "text/glob.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kelvane::text {
namespace {

// A pattern piece and what it means, for the reference matcher below.
struct Piece {
    std::u32string text;
    enum { One, Run, Nothing } kind;
    // Called for One pieces only. A Run takes any code points without asking, and a Nothing piece
    // may leave this empty.
    std::function<bool(char32_t)> accepts;
};

// The definition of a match, by plain recursion over the pieces.
bool Reference(const std::vector<const Piece*>& p, std::size_t at, std::u32string_view s) {
    if (at == p.size()) return s.empty();
    const Piece& piece = *p[at];
    if (piece.kind == Piece::Nothing) return Reference(p, at + 1, s);
    if (piece.kind == Piece::Run) {
        // The bound includes s.size(), so a run may take nothing or the whole rest.
        for (std::size_t k = 0; k <= s.size(); ++k)
            if (Reference(p, at + 1, s.substr(k))) return true;
        return false;
    }
    return !s.empty() && piece.accepts(s[0]) && Reference(p, at + 1, s.substr(1));
}

// Every pattern of up to four pieces against every text of up to four code
// points: the one backtracking loop agrees with the definition.
void CheckAgainstReference(const std::vector<Piece>& pieces, bool like) {
    // Holds letters, a digit and two characters that are special in patterns, so literals, lists
    // and digit classes each meet texts they accept and texts they refuse.
    const std::u32string alphabet = U"ab1*[";
    std::vector<std::u32string> texts{U""};
    // Each round extends only the strings of the previous length, found between from and to. This
    // yields 1 + 5 + 25 + 125 + 625 = 781 texts without repeats.
    for (std::size_t from = 0, length = 0; length < 4; ++length) {
        const std::size_t to = texts.size();
        for (std::size_t i = from; i < to; ++i)
            for (char32_t c : alphabet) texts.push_back(texts[i] + c);
        from = to;
    }
    std::vector<std::vector<const Piece*>> patterns{{}};
    for (std::size_t from = 0, length = 0; length < 4; ++length) {
        const std::size_t to = patterns.size();
        for (std::size_t i = from; i < to; ++i)
            for (const Piece& piece : pieces) {
                // The stored pointers refer into the caller's vector, which must stay unchanged
                // while the patterns are in use.
                patterns.push_back(patterns[i]);
                patterns.back().push_back(&piece);
            }
        from = to;
    }
    for (const auto& p : patterns) {
        std::u32string pattern;
        for (const Piece* piece : p) pattern += piece->text;
        const auto glob = like ? GlobPattern::Like(pattern) : GlobPattern::Wildcard(pattern);
        ASSERT_TRUE(glob);
        for (const auto& t : texts)
            ASSERT_EQ(glob->Matches(t), Reference(p, 0, t))
                << testing::PrintToString(pattern) << " vs " << testing::PrintToString(t);
    }
}

auto Is(char32_t c) {
    return [c](char32_t x) { return x == c; };
}

TEST(GlobPattern, WildcardAgreesWithTheDefinition) {
    const auto any = [](char32_t) { return true; };
    CheckAgainstReference({{U"a", Piece::One, Is(U'a')},
                           {U"?", Piece::One, any},
                           {U"*", Piece::Run, any},
                           {U"#", Piece::One, Is(U'#')},
                           {U"[", Piece::One, Is(U'[')},
                           {U"1", Piece::One, Is(U'1')}},
                          false);
}

TEST(GlobPattern, LikeAgreesWithTheDefinition) {
    const auto any = [](char32_t) { return true; };
    // Here # means a digit and brackets form a list, while the wildcard test above takes both as
    // plain characters. An empty list consumes nothing and does not fail the match.
    CheckAgainstReference(
        {{U"a", Piece::One, Is(U'a')},
         {U"?", Piece::One, any},
         {U"*", Piece::Run, any},
         {U"#", Piece::One, [](char32_t c) { return c >= U'0' && c <= U'9'; }},
         {U"[*b]", Piece::One, [](char32_t c) { return c == U'*' || c == U'b'; }},
         {U"[!a]", Piece::One, [](char32_t c) { return c != U'a'; }},
         {U"[0-9a]", Piece::One, [](char32_t c) { return c == U'a' || (c >= U'0' && c <= U'9'); }},
         {U"[]", Piece::Nothing, nullptr}},
        true);
}

TEST(GlobPattern, LikeRefusesUnclosedListsAndBackwardRanges) {
    // A range may start and end at the same character, and a ] after a closed list is no error, as
    // the accepted pattern below shows.
    for (std::u32string_view p : {U"[a", U"x[", U"[z-a]", U"[!"})
        EXPECT_FALSE(GlobPattern::Like(p)) << testing::PrintToString(std::u32string(p));
    EXPECT_TRUE(GlobPattern::Like(U"[a-a]x]"));
}

}  // namespace
}  // namespace kelvane::text
