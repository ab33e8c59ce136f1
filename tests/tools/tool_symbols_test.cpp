/*
 * Checks the replacement of percent symbols in tool texts by parts of the list's path, its folder
 * option and the list made before. Symbols are replaced in a single pass from left to right, and
 * inserted text is not searched again. Which names count as current and previous depends on
 * UseTimeSymbol.
 */
#include "tools/tool_symbols.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

struct SymbolCase {
    const char* text;
    const char* fileName;
    const char* expected;
};

TEST(ExpandToolSymbols, ReplacesEverySymbolOnce) {
    // In %%%1 the first two signs give one percent and the rest is %1, so /x yields %/x. Symbols
    // are lower case; unknown ones and a lone percent at the end stay. %x takes the text before
    // the last dot of the name, ignoring dots in folders, and is empty without one.
    const SymbolCase cases[] = {
        {"%1", "/out/list.csv", "/out/list.csv"},
        {"%c", "/out/list.csv", "list.csv"},
        {"%x", "/out/list.csv", "list"},
        {"%p", "/out/list.csv", "/out"},
        {"%f", "/out/list.csv", "/data"},
        {"%%1 \"%1\"", "/out/list.csv", "%1 \"/out/list.csv\""},
        {"%1|%c", "/out/100%c.csv", "/out/100%c.csv|100%c.csv"},
        {"%x|%c", "/out/list", "|list"},
        {"%x", "/out/archive.tar.gz", "archive.tar"},
        {"%x", "/out.d/list", ""},
        {"%c|%p", "list.csv", "list.csv|"},
        {"%p", "/list.csv", ""},
        {"%C %X %P %F %z %", "/out/list.csv", "%C %X %P %F %z %"},
        {"%%%%", "/x", "%%"},
        {"%%%1", "/x", "%/x"},
        {"100%", "/x", "100%"},
        {"", "/x", ""},
        {"%1", "", ""},
    };
    ListOptions o;
    o.Folder = "/data";
    for (const auto& c : cases) {
        o.FileName = c.fileName;
        EXPECT_EQ(ExpandToolSymbols(c.text, o), c.expected) << c.text << " with " << c.fileName;
    }
}

TEST(ExpandToolSymbols, TheListMadeBeforeComesFromTheRecentEntries) {
    struct Case {
        std::vector<std::string> history;
        const char* expected;
    };
    // The first entry is skipped only when it equals the current file name; otherwise it is itself
    // the previous list.
    const Case cases[] = {
        {{"/out/list.csv", "/old.csv"}, "/old.csv"},  // first is the current one: the second
        {{"/other.csv", "/old.csv"}, "/other.csv"},
        {{"/out/list.csv"}, ""},
        {{}, ""},
    };
    ListOptions o;
    o.FileName = "/out/list.csv";
    for (const auto& c : cases) {
        o.FileNameHistory = c.history;
        EXPECT_EQ(ExpandToolSymbols("%2", o), c.expected);
    }
    // The inserted entry is taken as it is: its "%c" stays.
    o.FileNameHistory = {"/a%c%%.csv"};
    EXPECT_EQ(ExpandToolSymbols("%2 %%", o), "/a%c%%.csv %");
}

TEST(ExpandToolSymbols, WithTimeSymbolsTheLastTwoListsAreUsed) {
    ListOptions o;
    o.UseTimeSymbol = 1;
    // Neither this name nor the history may show up in the result, since the two output names take
    // their place.
    o.FileName = "/box/%Y.csv";
    o.FileNameHistory = {"/box/ignored.csv"};
    o.OutputFileName1 = "/out/20240102.csv";
    o.OutputFileName2 = "/out/20240101.csv";
    EXPECT_EQ(ExpandToolSymbols("%1 %2 %x", o), "/out/20240102.csv /out/20240101.csv 20240102");
    o.Folder = "/50%f";
    EXPECT_EQ(ExpandToolSymbols("%f", o), "/50%f");
}

}  // namespace
}  // namespace kelvane
