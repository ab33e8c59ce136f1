#include "engine/list_format.h"

#include <gtest/gtest.h>

#include "support/recording_user_interface.h"

namespace kelvane {
namespace {

TEST(ProcessSeparatorEscapes, ReplacesEscapesInOrder) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {",", ","},       {"\\t", "\t"},  {"\\T", "\t"},   {"\\\\", "\\"},
        {"\\\\t", "\\t"}, {" \\s", "  "}, {"\\n", "\r\n"}, {"\\r\\b", "\r\b"},
        {"\\q", "\\q"},   {"a\\", "a\\"}, {" | ", " | "},  {"\\\\\\n", "\\\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(ProcessSeparatorEscapes(c.in), c.out) << c.in;
}

TEST(ListFormat, QuotesHeadersAndFields) {
    EXPECT_EQ(FormatHeaderRow({"ファイル名", "サイズ（バイト）"}, ",", true),
              "\"ファイル名\",\"サイズ（バイト）\"");
    EXPECT_EQ(FormatHeaderRow({"a\"b", "c"}, " | ", false), "a\"b | c");  // never escaped
    EXPECT_EQ(FormatDataRow({"a.txt", "120"}, ",", true), "\"a.txt\",\"120\"");
    EXPECT_EQ(FormatDataRow({"a,b.txt", "a.txt", "say \"hi\""}, ",", false),
              "\"a,b.txt\",a.txt,say \"hi\"");
    EXPECT_EQ(FormatDataRow({"x,\"y\""}, ",", false), "\"x,\"\"y\"\"\"");
    EXPECT_EQ(FormatDataRow({"line1\r\nline2", "cr\ronly\n"}, ",", false),
              "line1  line2,cr\ronly\n");
    // An empty separator is found in every non-empty value.
    EXPECT_EQ(FormatDataRow({"ab", "", "c"}, "", false), "\"ab\"\"c\"");
    EXPECT_EQ(FormatDataRow({"a | b", "c"}, " | ", false), "\"a | b\" | c");
    EXPECT_EQ(FormatDataRow({}, ",", true), "");
}

TEST(ListFormat, UserSeparatorPromptSetsTheSeparatorOnlyWhenSelected) {
    ListOptions o;
    test::RecordingUserInterface ui;
    ui.inputs = {"\\t", ";"};
    SetUserSeparatorPrompt(o, ui);
    EXPECT_EQ(o.CustomizedSeparater, "\\t");
    EXPECT_EQ(o.Separator, ",");
    EXPECT_EQ(ui.inputTitles.back(), "区切り文字列の指定");
    mnuSep_Click(o, 3);
    EXPECT_EQ(o.Separator, "\\t");
    SetUserSeparatorPrompt(o, ui);
    EXPECT_EQ(o.Separator, ";");
    EXPECT_EQ(ui.inputDefaults.back(), "\\t");
}

}  // namespace
}  // namespace kelvane
