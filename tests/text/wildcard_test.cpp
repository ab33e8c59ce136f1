/*
 * Checks wildcard matching in two ways: a table pins the results of WildcardMatchAscii, and a
 * second test compares the Wildcard class with GlobPattern over a set of names.
 */
#include "text/wildcard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/glob.h"
#include "text/utf8_text.h"

namespace kelvane::text {
namespace {

// A final ".*" also matches a name without a dot, so "x.*" takes "x" but not "xy", while "*." does
// require the dot. A "?" stands for one character, not one byte: three of them match the three
// Japanese characters, which are nine bytes in UTF-8.
TEST(Wildcard, FollowsTheDirectorySearchRules) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "README", true},
        {"*", "", true},
        {"*.*", ".", true},
        {"", "", false},
        {"", "a", false},
        {"*.txt", "a.TXT", true},
        {"*.txt", "a.txt", true},
        {"*.txt", ".txt", true},
        {"*.txt", "txt", false},
        {"*.txt", "a.txt.bak", false},
        {"*txt", "atxt", true},
        {"a?c", "ABC", true},
        {"a?c", "ac", false},
        {"a*c", "ac", true},
        {"*b*", "ABBA", true},
        {"x.*", "x", true},
        {"x.*", "x.y", true},
        {"x.*", "xy", false},
        {"*.", "a", false},
        {"*.", "a.", true},
        {"abc", "ABC", true},
        {"abc", "abcd", false},
        {"???", "日本語", true},
        {"??", "日本語", false},
        {"*語", "日本語", true},
        {"*本", "日本語", false},
        {"[a].txt", "[A].TXT", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WildcardMatchAscii(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

// A "*" and plain characters is matched by the name's end alone: it must
// agree with the matcher on every name.
TEST(Wildcard, ASuffixPatternAgreesWithTheMatcher) {
    // The names probe the edges of a suffix test: empty, shorter than the suffix, equal to it, and
    // holding it before the end, as "X.QAB" does for "*.QA".
    const std::vector<std::u32string> names{U"",   U"A",     U".QA",  U"X.QA",
                                            U"QA", U"X.QAB", U"..QA", U"X.Q.A"};
    for (const char* pattern : {"*.QA", "*A", "*..QA", "*X.QA"}) {
        const Wildcard fast(pattern);
        const GlobPattern slow = GlobPattern::Wildcard(Utf8ToUtf32(pattern));
        for (const auto& name : names) EXPECT_EQ(fast.Matches(name), slow.Matches(name)) << pattern;
    }
}

}  // namespace
}  // namespace kelvane::text
