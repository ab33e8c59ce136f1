/*
 * Checks how the values of a list become text: separator escapes are resolved, fields are quoted
 * and joined, a guard may go before values a spreadsheet would run, and the finished line is
 * encoded with its line end. Several tests send a table of inputs and expected outputs through one
 * function, so a new case is one more row. The last test covers the prompt in which the user types
 * a separator.
 */
#include "engine/list_format.h"

#include <gtest/gtest.h>

#include "support/recording_user_interface.h"

namespace kelvane {
namespace {

TEST(ProcessSeparatorEscapes, ReplacesEscapesInOrder) {
    // Escapes are read from left to right and each pair is used up at once: of two backslashes and
    // a t, the pair gives one backslash and the t stays a plain letter. An unknown escape or a
    // lone backslash at the end stays as it is.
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
    EXPECT_EQ(FormatDataRow({"a.txt", "120"}, {",", true}), "\"a.txt\",\"120\"");
    // With quoting off, only a field that holds the separator gets quotes. Quote characters alone
    // do not cause quoting, and they are doubled only inside a field that is quoted.
    EXPECT_EQ(FormatDataRow({"a,b.txt", "a.txt", "say \"hi\""}, {",", false}),
              "\"a,b.txt\",a.txt,say \"hi\"");
    EXPECT_EQ(FormatDataRow({"x,\"y\""}, {",", false}), "\"x,\"\"y\"\"\"");
    // A CR LF pair becomes two blanks so that a value cannot break its row; a lone CR or LF stays.
    EXPECT_EQ(FormatDataRow({"line1\r\nline2", "cr\ronly\n"}, {",", false}),
              "line1  line2,cr\ronly\n");
    // An empty separator is found in every non-empty value.
    EXPECT_EQ(FormatDataRow({"ab", "", "c"}, {"", false}), "\"ab\"\"c\"");
    EXPECT_EQ(FormatDataRow({"a | b", "c"}, {" | ", false}), "\"a | b\" | c");
    EXPECT_EQ(FormatDataRow({}, {",", true}), "");
}

TEST(ListFormat, FormulaGuardPrefixesValuesThatASpreadsheetWouldRun) {
    struct Case {
        const char* value;
        const char* separator;
        bool doubleQuate;
        const char* field;
    } cases[] = {
        {"=HYPERLINK(\"x\")", ",", true, "\"'=HYPERLINK(\"\"x\"\")\""},
        {"=1+1", ",", false, "'=1+1"},
        {"+1+1.txt", ",", false, "'+1+1.txt"},
        {"-x", ",", false, "'-x"},
        {"@SUM(1)", ",", false, "'@SUM(1)"},
        {"@SUM(1,2)", ",", false, "\"'@SUM(1,2)\""},  // quoted for its comma: guard inside
        {"\tx", "\t", false, "\"'\tx\""},
        {"\rx", ",", false, "'\rx"},
        {"=x", "'", false, "\"'=x\""},   // the guard holds the separator
        {"\r\n=x", ",", false, "  =x"},  // the line break became blanks first
        {"a=b", ",", false, "a=b"},
        {"", ",", true, "\"\""},
        {"'=x", ",", false, "'=x"},
    };
    for (const auto& c : cases) {
        std::string field;
        AppendField(field, c.value, {c.separator, c.doubleQuate, true});
        EXPECT_EQ(field, c.field) << c.value;
    }
    // Off, the list is what it always was; the header is never guarded.
    EXPECT_EQ(FormatDataRow({"=1+1", "-x"}, {",", false}), "=1+1,-x");
}

TEST(ListFormat, EncodesLinesWithTheirLineEnds) {
    // CP932 has no é, so it and the stray byte each become a question mark there.
    const std::string line = "アa,é\xFF";  // katakana, ASCII, Latin, a byte that is no UTF-8
    struct Case {
        ListTextEncoding encoding;
        std::string bytes;
        std::string bom;
    } cases[] = {
        // A UTF-8 list is valid UTF-8 whatever the names hold.
        {ListTextEncoding::Utf8, "アa,é\uFFFD\r\n", ""},
        {ListTextEncoding::Utf8Bom, "アa,é\uFFFD\r\n", "\xEF\xBB\xBF"},
        {ListTextEncoding::Cp932,
         "\x83\x41"
         "a,??\r\n",
         ""},
        {ListTextEncoding::Utf16LeBom,
         std::string("\xA2\x30"
                     "a\0,\0\xE9\0?\0\r\0\n\0",
                     14),
         "\xFF\xFE"},
        // The tests run under C.UTF-8: the system's list keeps the raw byte.
        {ListTextEncoding::System, line + "\r\n", ""},
    };
    for (const auto& c : cases) {
        // The text already in the buffer must survive, because lines are appended to it.
        std::string out = "x";
        AppendEncodedLine(out, line, c.encoding);
        EXPECT_EQ(out, "x" + c.bytes) << ListEncodingText(c.encoding);
        EXPECT_EQ(ByteOrderMark(c.encoding), c.bom) << ListEncodingText(c.encoding);
    }
}

TEST(ListFormat, EncodingNamesRoundTrip) {
    for (auto e : {ListTextEncoding::System, ListTextEncoding::Utf8, ListTextEncoding::Utf8Bom,
                   ListTextEncoding::Cp932, ListTextEncoding::Utf16LeBom})
        EXPECT_EQ(ParseListEncoding(ListEncodingText(e)), e);
    EXPECT_EQ(ParseListEncoding("UTF-16LE-BOM"), ListTextEncoding::Utf16LeBom);
    EXPECT_EQ(ParseListEncoding("Cp932"), ListTextEncoding::Cp932);
    // Letter case is ignored in the names, but a trailing blank is not.
    for (const char* unknown : {"", "utf8", "utf-16", "shift_jis", "utf-8 "})
        EXPECT_EQ(ParseListEncoding(unknown), std::nullopt) << unknown;
}

TEST(ListFormat, UserSeparatorPromptSetsTheSeparatorOnlyWhenSelected) {
    ListOptions o;
    test::RecordingUserInterface ui;
    ui.inputs = {"\\t", ";"};
    SetUserSeparatorPrompt(o, ui);
    EXPECT_EQ(o.CustomizedSeparater, "\\t");
    EXPECT_EQ(o.Separator, ",");
    EXPECT_EQ(ui.inputTitles.back(), "区切り文字列の指定");
    // Index 3 selects the user's own separator. Until then the prompt only stores the string;
    // afterwards it also replaces the separator in use.
    mnuSep_Click(o, 3);
    EXPECT_EQ(o.Separator, "\\t");
    SetUserSeparatorPrompt(o, ui);
    EXPECT_EQ(o.Separator, ";");
    // The second prompt offers the string stored by the first.
    EXPECT_EQ(ui.inputDefaults.back(), "\\t");
}

}  // namespace
}  // namespace kelvane
