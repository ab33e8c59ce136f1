/*
 * Checks the splitting of a command line through a table of lines and their expected tokens,
 * covering blanks, doubled quotes and a quote left open.
 */
#include "engine/split_command_line.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

using Tokens = std::vector<std::string>;

// Without a limit argument, twelve words give only the first ten.
TEST(SplitCommandLine, FollowsTheQuoteRules) {
    struct Case {
        const char* line;
        Tokens tokens;
    } cases[] = {
        {"", {}},
        {" \t  ", {}},
        {"/folder \"C:\\My Docs\"", {"/folder", "C:\\My Docs"}},
        {"  /a   /b\t/c ", {"/a", "/b", "/c"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"a\"b c\"", {"a\"b c\""}},  // does not begin with a quote: kept whole
        {"\"\"", {""}},
        {"\"", {"\""}},
        {"\"a b", {"\"a b"}},
        {"1 2 3 4 5 6 7 8 9 10 11 12", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.tokens) << c.line;
    // A smaller limit drops "c" rather than joining it to "b".
    EXPECT_EQ(SplitCommandLine("a b c", 2), (Tokens{"a", "b"}));
}

}  // namespace
}  // namespace kelvane
