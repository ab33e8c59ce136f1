// The switches of the list encoding and the heads, and the catalog that
// "kelvane --heads" prints.
#include <gtest/gtest.h>

#include <sstream>

#include "app/command_line.h"
#include "app/head_listing.h"
#include "support/recording_user_interface.h"

namespace kelvane {
namespace {

// A state prepared just far enough for CarryOutTokens, without start-up or a store. Each test case
// makes its own, so warnings and the failure count start from nothing.
struct Switches {
    AppState s;
    test::RecordingUserInterface ui;
    std::vector<std::string> warnings;
    Switches() {
        // The heads switch looks names up in this catalog, so it must be filled before any tokens
        // are carried out.
        s.headCatalog = BuildHeadCatalog(CapabilityFlags{});
        // The callback holds a pointer to this object, so a Switches must not be copied or moved
        // while its state is in use.
        s.warn = [this](const std::string& line) { warnings.push_back(line); };
    }
};

TEST(EncodingSwitch, TakesTheFiveNamesInAnyLetterCase) {
    const std::pair<const char*, ListTextEncoding> cases[] = {
        {"utf-8", ListTextEncoding::Utf8},    {"UTF-8-BOM", ListTextEncoding::Utf8Bom},
        {"Cp932", ListTextEncoding::Cp932},   {"utf-16LE-bom", ListTextEncoding::Utf16LeBom},
        {"SYSTEM", ListTextEncoding::System},
    };
    for (const auto& [name, encoding] : cases) {
        Switches w;
        w.s.options.ListEncoding = ListTextEncoding::Utf8Bom;
        CarryOutTokens(w.s, w.ui, {"/e", name});
        EXPECT_EQ(w.s.options.ListEncoding, encoding) << name;
        // The long spelling of the same switch, also in capitals, replaces the value that "/e" has
        // just set.
        CarryOutTokens(w.s, w.ui, {"/ENCODING", "utf-8"});
        EXPECT_EQ(w.s.options.ListEncoding, ListTextEncoding::Utf8) << name;
        EXPECT_TRUE(w.warnings.empty());
        EXPECT_EQ(w.s.switchFailures, 0);
    }
}

TEST(EncodingSwitch, AnotherValueIsReportedAndLeavesTheSetting) {
    // A missing hyphen, an empty value, an unlisted name and a trailing blank: apart from letter
    // case, the name has to match exactly.
    for (const char* value : {"utf8", "", "shift_jis", "utf-8 "}) {
        Switches w;
        // Differs from the default, so the check shows that the old value is kept rather than
        // reset, and the warning can name it as "cp932".
        w.s.options.ListEncoding = ListTextEncoding::Cp932;
        CarryOutTokens(w.s, w.ui, {"/e", value});
        EXPECT_EQ(w.s.options.ListEncoding, ListTextEncoding::Cp932);
        // The single warning names the switch "/encoding" even though the short form was given.
        ASSERT_EQ(w.warnings.size(), 1u) << value;
        EXPECT_EQ(w.warnings[0], std::string("kelvane: /encoding: \"") + value +
                                     "\" is no encoding (system, utf-8, utf-8-bom, cp932, "
                                     "utf-16le-bom); it stays cp932");
        EXPECT_EQ(w.s.switchFailures, 1);
        // The report goes through the warn callback; no message box is shown.
        EXPECT_TRUE(w.ui.messages.empty());
    }
    // Under a Japanese locale in Japanese.
    Switches w;
    w.s.language = MessageLanguage::Japanese;
    // Both switches are wrong, and the first failure does not stop the second from being handled:
    // the warnings come in token order. The encoding was not set here, so the text names the
    // default, "system".
    CarryOutTokens(w.s, w.ui, {"/e", "utf8", "/c", "md55"});
    EXPECT_EQ(w.warnings, (std::vector<std::string>{
                              "kelvane: /encoding: \"utf8\" は文字コードの名前ではありません "
                              "(system, utf-8, utf-8-bom, cp932, utf-16le-bom)。system のままです",
                              "kelvane: /heads: \"md55\" という項目はありません (kelvane --heads "
                              "で一覧)。項目は変わりません"}));
}

TEST(HeadsSwitch, SetsTheHeadsOfTheRunOrReportsAndKeepsThem) {
    using Heads = std::vector<std::string>;
    // The defaults of an untouched ListOptions, which each refused value must leave in place.
    const Heads before = ListOptions{}.Heads;
    // A final "|" closes the last head and adds none, so "ファイル名|MD5|" gives two heads. "ファイル名||"
    // holds a second, empty name and is refused, as is "|" alone, while an empty value has its own
    // message. A null problem marks a value that is accepted.
    struct Case {
        const char* value;
        Heads heads;          // empty: the heads stay
        const char* problem;  // the part of the warning that names it
    } cases[] = {
        {"ファイル名|MD5|", {"ファイル名", "MD5"}, nullptr},
        {"ファイル名|MD5", {"ファイル名", "MD5"}, nullptr},  // the last "|" may be left out
        {"パス名|ルートパス名|", {"パス名", "ルートパス名"}, nullptr},  // legacy names
        {"MD5|MD5|", {"MD5", "MD5"}, nullptr},
        {"name|md5|office-title", {"ファイル名", "MD5", "Office文書のタイトル"}, nullptr},
        {"full-path|サイズ（バイト）|sha1",
         {"ファイル名（フルパス）", "サイズ（バイト）", "SHA"},
         nullptr},
        {"ファイル名|Md5|", {}, "no head is named \"Md5\""},  // exact names
        {"sha|", {}, "no head is named \"sha\""},
        {"ファイル名||", {}, "no head is named \"\""},
        {"Office文書のなにか|", {}, "no head is named \"Office文書のなにか\""},
        {"", {}, "no head given"},
        {"|", {}, "no head is named \"\""},
    };
    for (const auto& c : cases) {
        Switches w;
        CarryOutTokens(w.s, w.ui, {"/c", c.value});
        if (!c.problem) {
            // ASCII names are replaced by the catalog's names ("sha1" becomes "SHA"), whereas
            // legacy names are kept as given. Order and duplicates are preserved.
            EXPECT_EQ(w.s.options.Heads, c.heads) << c.value;
            EXPECT_TRUE(w.warnings.empty()) << c.value;
            EXPECT_EQ(w.s.switchFailures, 0);
            continue;
        }
        // One bad name refuses the whole value: with "ファイル名|Md5|" the valid first head is not
        // taken over either.
        EXPECT_EQ(w.s.options.Heads, before) << c.value;
        ASSERT_EQ(w.warnings.size(), 1u) << c.value;
        EXPECT_EQ(w.warnings[0].rfind("kelvane: /heads: ", 0), 0u) << w.warnings[0];
        EXPECT_NE(w.warnings[0].find(c.problem), std::string::npos) << w.warnings[0];
        EXPECT_EQ(w.s.switchFailures, 1);
    }
    // Only the heads the catalog offers: without the Office reader its heads are unknown.
    Switches w;
    // The catalog from CapabilityFlags{} used above does offer "office-title"; this one replaces
    // it before the switches are carried out.
    w.s.headCatalog = BuildHeadCatalog(CapabilityFlags{true, true, false, true});
    CarryOutTokens(w.s, w.ui, {"/heads", "Office文書のタイトル"});
    CarryOutTokens(w.s, w.ui, {"/heads", "office-title"});
    // Both the Japanese and the ASCII name are refused, and the count adds up over two calls on
    // the same state.
    EXPECT_EQ(w.s.switchFailures, 2);
}

TEST(HeadCatalogListing, OneHeadALineGroupedByCategory) {
    const auto catalog = BuildHeadCatalog(CapabilityFlags{});
    const std::string text = HeadCatalogListing(catalog);
    // The ASCII name is padded to 31 characters before the Japanese one: "name" is followed by 27
    // blanks and "full-path" by 22, which is what substr(4) and substr(9) leave.
    const std::string column(31, ' ');
    EXPECT_EQ(text.rfind("# パス\nname" + column.substr(4) + "ファイル名\nfull-path" +
                             column.substr(9) + "ファイル名（フルパス）\n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("\n\n# 一般的な情報\nsize" + column.substr(4) + "サイズ（バイト）\n"),
              std::string::npos);
    std::istringstream lines(text);
    std::vector<std::string> heads, headings;
    for (std::string line; std::getline(lines, line);) {
        // A line is a category heading, an empty separator or a head; the separators are skipped.
        if (line.rfind("# ", 0) == 0) {
            headings.push_back(line.substr(2));
        } else if (!line.empty()) {
            // A shorter line would make the substr below throw, and one of exactly 31 bytes would
            // have no head after the column.
            ASSERT_GT(line.size(), column.size()) << line;
            const std::string head = line.substr(column.size());
            // The index of the last non-blank plus one is the length of the name without padding:
            // for "size" that is 3 + 1 = 4. A name that was cut off or ran into the second column
            // would give another length.
            EXPECT_EQ(line.substr(0, column.size()).find_last_not_of(' ') + 1,
                      AsciiHeadName(head).size())
                << line;
            heads.push_back(head);
        }
    }
    // Equal as sequences, so the grouping neither drops, repeats nor reorders a head of the
    // catalog.
    EXPECT_EQ(heads, catalog);
    std::vector<std::string> categories;
    for (const auto& c : HeadCategories()) categories.push_back(c.name);
    // With this catalog each category appears exactly once, in the order of HeadCategories().
    EXPECT_EQ(headings, categories);
    EXPECT_EQ(text.back(), '\n');
}

TEST(RememberChecksumsSwitch, TurnsTheSettingOnAndOffFromLeftToRight) {
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{"/k"}, true},        {{"/K"}, true},   {{"/k", "/k-"}, false},
        {{"/K-", "/k"}, true}, {{"/k-"}, false},
    };
    for (const auto& [tokens, on] : cases) {
        Switches w;
        // Starts from the opposite of the expected result, so a switch that had no effect would
        // fail the case.
        w.s.options.RememberChecksums = !on;
        CarryOutTokens(w.s, w.ui, tokens);
        // The last switch wins: "/k" then "/k-" turns the setting on and off again, ending at
        // false.
        EXPECT_EQ(w.s.options.RememberChecksums, on) << tokens.back();
        EXPECT_TRUE(w.warnings.empty());
    }
}

}  // namespace
}  // namespace kelvane
