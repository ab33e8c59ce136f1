/*
 * Checks how words are quoted and joined into one command line. The first test is a round trip:
 * JoinCommandLine builds the line and SplitArguments, a separate reader written here, must get the
 * same words back. The second pins exact texts, since a round trip would also pass if plain words
 * were quoted needlessly.
 */
#include "text/command_line_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvane::text {
namespace {

// The splitting rules of the C runtime and CommandLineToArgvW, for the
// words after the program's: what a started program makes of our line.
std::vector<std::string> SplitArguments(std::string_view line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    for (;;) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i == line.size()) return words;
        std::string word;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            // The run is counted first because its meaning depends on what follows. Before a quote
            // each pair gives one backslash and an odd one left over makes the quote literal:
            // three and a quote give one backslash and a quote.
            std::size_t backslashes = 0;
            while (i < line.size() && line[i] == '\\') ++backslashes, ++i;
            if (i < line.size() && line[i] == '"') {
                word.append(backslashes / 2, '\\');
                if (backslashes % 2) {
                    word += '"';
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                word.append(backslashes, '\\');
                if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t')))
                    word += line[i++];
            }
        }
        // Pushed even when empty, so a bare pair of quotes yields an empty word.
        words.push_back(word);
    }
}

TEST(CommandLineWords, EveryWordComesBackAsItWas) {
    const std::vector<std::string> words = {
        "plain",     "",           "two words",   "say \"hi\"",        "C:\\Program Files\\",
        "a\\\\b",    "end\\",      "\\\"",        "tab\there",         "\"",
        "trail\\\\", "mix \\\" x", "日本語 名前", "C:\\data\\list.csv"};
    const std::string line = JoinCommandLine("C:\\Tools\\my tool.exe", words);
    EXPECT_EQ(line.rfind("\"C:\\Tools\\my tool.exe\" ", 0), 0u) << line;
    // Skips the program's name, whose quoting the splitter does not cover; 5 is the length of exe,
    // the closing quote and the blank.
    EXPECT_EQ(SplitArguments(line.substr(line.find("exe\" ") + 5)), words) << line;
}

TEST(CommandLineWords, PlainWordsAreLeftUnquoted) {
    EXPECT_EQ(QuoteCommandLineWord("C:\\data\\a.txt"), "C:\\data\\a.txt");
    EXPECT_EQ(QuoteCommandLineWord(""), "\"\"");
    EXPECT_EQ(JoinCommandLine("notepad.exe", {"a b"}), "notepad.exe \"a b\"");
}

}  // namespace
}  // namespace kelvane::text
