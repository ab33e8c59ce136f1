/*
 * Tests the text each Office head shows for a row, from the document to the finished column. Row
 * sets up the state of one row and asks OfficeHeadValueWith for its heads in order, either with
 * the real reader on fixture files or with a fake reader from this file. The fake readers talk to
 * the tests through g_document, g_request and g_reads, so a test fills or resets these before it
 * calls Values. Other tests call the text and type-word functions directly, or go through
 * EvaluateHead as the general dispatch does. Time stamps are expected in Tokyo time, which the
 * fixture class sets.
 */
#include "heads/office_heads.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "heads/head_catalog.h"
#include "heads/row_caches.h"
#include "support/temp_tree.h"
#include "support/time_zone_support.h"

namespace kelvane {
namespace {

using formats::DocumentField;
using formats::DocumentProperties;
using formats::PropertyValue;
using Kind = PropertyValue::Kind;

const std::string kFixtures = KELVANE_FIXTURES;

// The default columns of a Row. There are 31, as many as the catalog loses without its Office
// capability (93 down to 62). ExpectRow looks heads up with at(), so a head missing here makes
// such a lookup throw instead of comparing.
const std::vector<std::string> kAllOfficeHeads = {
    "Office文書のアプリケーション",
    "Office文書のタイトル",
    "Office文書のサブタイトル",
    "Office文書の作成者",
    "Office文書の管理者",
    "Office文書の会社名",
    "Office文書の分類",
    "Office文書のキーワード",
    "Office文書のコメント",
    "Office文書のテンプレート",
    "Office文書の作成日時",
    "Office文書の印刷日",
    "Office文書の保存日",
    "Office文書の更新者",
    "Office文書の改訂番号",
    "Office文書の編集時間",
    "Office文書のスライド数",
    "Office文書のページ数",
    "Office文書の段落",
    "Office文書の行数",
    "Office文書の単語数",
    "Office文書の文字数",
    "Office文書の文字数（スペースを含む）",
    "Office文書のバイト",
    "Office文書のメモ",
    "Office文書の非表示スライドの数",
    "Office文書のマルチメディアクリップの数",
    "Office文書のプレゼンテーションの形式",
    "Office文書のプレゼンテーションメモ",
    "Office文書のマクロ",
    "Office文書のカスタムプロパティ",
};

// One row: every head's value through the dispatch, as the row builder does.
struct Row {
    // The parameter hides the member of the same name and has been moved from by the time the body
    // runs, so the loop has to go through this->heads.
    explicit Row(std::string path, std::vector<std::string> heads = kAllOfficeHeads)
        : fullPath(std::move(path)), heads(std::move(heads)) {
        // rfind with position 0 matches only at the start, which makes it a prefix test. Names
        // with the prefix that no head has, such as "Office文書の著者", are kept as well; other heads
        // such as "ファイル名" are left out.
        for (const auto& h : this->heads)
            if (h.rfind("Office文書の", 0) == 0) officeHeads.push_back(h);
    }
    // Each call stands for a new row: the Office state and the caches are local, so nothing read
    // by an earlier call is reused and the document is read again.
    std::map<std::string, std::string> Values(DocumentReader reader = GetDocumentProperties) {
        OfficeRowState office;
        RunValues run;
        ChecksumTexts checksums{};
        RowCaches caches;
        // One context serves all heads of the row. That is what lets the read made for the first
        // Office head answer the later ones.
        EntryContext ctx{entry, "", fullPath, run, checksums, officeHeads, office, caches};
        std::map<std::string, std::string> out;
        for (const auto& h : heads) {
            const std::string v = OfficeHeadValueWith(reader, h.c_str(), ctx);
            out.emplace(h, v);  // a duplicate head keeps the first column's value
            // Not cleared between calls: a second call to Values appends its columns after those
            // of the first, so compare columns before calling again.
            columns.push_back(v);
        }
        return out;
    }
    // Default-constructed, so the row counts as a file unless a test sets the directory attribute.
    os::DirEntry entry;
    std::string fullPath;
    std::vector<std::string> heads;
    std::vector<std::string> officeHeads;
    // The values in head order, duplicates included, which the map returned by Values cannot show
    // because it holds one value per name.
    std::vector<std::string> columns;
};

// GoogleTest builds a new fixture object for each test, so the time zone is in force before the
// test body starts and is given up after it. A test that expects local times has to use TEST_F
// with this class.
class OfficeHeads : public ::testing::Test {
protected:
    testing::ScopedTimeZone tokyo{"Asia/Tokyo"};
};

using Expected = std::map<std::string, std::string>;

// The keys of expected leave out the common prefix: "タイトル" is looked up as "Office文書のタイトル". Only
// the heads listed are compared, so a value that should be empty has to be listed with "" to be
// checked.
void ExpectRow(const std::string& file, const Expected& expected) {
    SCOPED_TRACE(file);
    auto values = Row(kFixtures + "/" + file).Values();
    for (const auto& [head, text] : expected)
        EXPECT_EQ(values.at("Office文書の" + head), text) << head;
}

// Values of the fixtures' sources in this program's forms: local time
// (Tokyo), edit time in whole minutes, True/False, the version as major.minor.
TEST_F(OfficeHeads, CompoundDocumentsGiveTheirSummaryProperties) {
    // "0" and "" are different results here: the note count shows a zero, the page count shows
    // nothing. In dates the month and day are padded to two digits but the hour is not, as in
    // 1:23:23.
    ExpectRow("ole/exiftool_FlashPix.ppt", {{"アプリケーション", "Microsoft PowerPoint 10.2418"},
                                            {"タイトル", "title"},
                                            {"サブタイトル", "subject"},
                                            {"作成者", "author"},
                                            {"管理者", "manager"},
                                            {"会社名", "company"},
                                            {"分類", "category"},
                                            {"キーワード", "keywords"},
                                            {"コメント", "comments"},
                                            {"テンプレート", ""},
                                            {"作成日時", "2007/02/10 1:23:23"},
                                            {"印刷日", ""},
                                            {"保存日", "2007/02/10 1:27:49"},
                                            {"更新者", "user name"},
                                            {"改訂番号", "1"},
                                            {"編集時間", "4"},
                                            {"スライド数", "1"},
                                            {"ページ数", ""},
                                            {"段落", "4"},
                                            {"単語数", "4"},
                                            {"バイト", "4610"},
                                            {"メモ", "0"},
                                            {"非表示スライドの数", "0"},
                                            {"マルチメディアクリップの数", "0"},
                                            {"プレゼンテーションの形式", "On-screen Show"},
                                            {"プレゼンテーションメモ", "0"},
                                            {"マクロ", "False"}});
    ExpectRow("ole/poi_TestMickey.doc", {{"アプリケーション", "Microsoft Word for Windows 95"},
                                         {"テンプレート", "Normal"},
                                         {"サブタイトル", "sample subject"},
                                         {"管理者", "sample manager"},
                                         {"会社名", "sample company"},
                                         {"編集時間", "7"},
                                         {"マクロ", "False"}});
    ExpectRow("ole/poi_TestUnicode.xls",
              {{"作成者", "marshall"}, {"タイトル", "Titel: Äh, was ?"}, {"会社名", "Schreiner"}});
    // Code page 932 strings.
    ExpectRow("ole/poi_TestShiftJIS.doc", {{"タイトル", "第1章"},
                                           {"作成者", "Reiichiro Hori"},
                                           {"アプリケーション", "Microsoft Word 9.0 9.3821"},
                                           {"会社名", ""},
                                           {"管理者", ""},
                                           {"編集時間", "145"}});
    // Dates stored as zero mean "never" and show nothing.
    ExpectRow("ole/poi_documentProperties.doc", {{"タイトル", "This is document title"},
                                                 {"アプリケーション", ""},
                                                 {"作成日時", "2011/07/06 17:02:37"},
                                                 {"印刷日", ""},
                                                 {"保存日", ""},
                                                 {"編集時間", "0"}});
}

TEST_F(OfficeHeads, OfficeOpenXmlPackagesGiveTheSameHeads) {
    // The two character counts differ by the blanks: 42 without them, 45 with them. Heads that get
    // no value from this file, such as the byte and slide counts, are listed with "" so that a
    // stray value is noticed.
    ExpectRow("ooxml/exiftool_OOXML.docx",
              {{"アプリケーション", "Microsoft Macintosh Word 12.0000"},
               {"タイトル", "The document title"},
               {"サブタイトル", "the subject"},
               {"作成者", "Author: Jeff"},
               {"管理者", "Manager: Self"},
               {"会社名", "Company - ExifTool"},
               {"分類", "category goes here"},
               {"キーワード", "keyword 1, keyword 2, keyword 3"},
               {"コメント", "here are my comments"},
               {"テンプレート", "Normal"},
               {"作成日時", "2009/10/24 10:41:00"},
               {"保存日", "2009/10/24 10:48:00"},
               {"印刷日", ""},
               {"更新者", "Jeff"},
               {"改訂番号", "3"},
               {"編集時間", "7"},
               {"ページ数", "1"},
               {"段落", "4"},
               {"行数", "7"},
               {"単語数", "7"},
               {"文字数", "42"},
               {"文字数（スペースを含む）", "45"},
               {"バイト", ""},
               {"スライド数", ""},
               {"マクロ", "False"}});
    ExpectRow("ooxml/poi_documentProperties.docx", {{"タイトル", "Hello World"},
                                                    {"会社名", "The Apache Software Foundation"},
                                                    {"管理者", ""},
                                                    {"テンプレート", "Normal.dotm"},
                                                    {"カスタムプロパティ", ""}});
}

// OpenDocument meta onto the same heads (odf/expected.md): local wall-clock
// times as written, editing time in whole minutes, ODF's character count
// (blanks included) as the count with spaces.
TEST_F(OfficeHeads, OpenDocumentFilesGiveTheirMeta) {
    // Shared by the packaged and the flat file below, so both forms must give the same row. Custom
    // properties are written name:value:type word and joined by blanks without any escaping, so a
    // time keeps its own colons and blank: "Reviewed:2024/03/20 14:05:30:日付". A number is Long or
    // Double by its value (42 against 3.5), a date without a time shows the date alone, and a
    // duration keeps its written form with the word for unknown.
    const Expected writer = {
        {"アプリケーション", "LibreOffice/7.4.7.2$Linux_X86_64 LibreOffice_project/40$Build-2"},
        {"タイトル", "四半期報告書"},
        {"サブタイトル", "2024年度 第1四半期"},
        {"作成者", "山田 太郎"},
        {"キーワード", "売上; quarterly; 報告"},
        {"コメント", "営業部門の四半期報告。\nQuarterly report of the sales department."},
        {"更新者", "Jane Smith"},
        {"改訂番号", "8"},
        {"編集時間", "83"},
        {"作成日時", "2024/01/15 9:30:00"},
        {"保存日", "2024/03/31 17:45:12"},
        {"印刷日", "2024/03/30 8:00:05"},
        {"テンプレート", "https://templates.example.com/report.ott"},
        {"ページ数", "2"},
        {"段落", "7"},
        {"単語数", "42"},
        {"文字数", "72"},
        {"文字数（スペースを含む）", "79"},
        {"行数", ""},
        {"管理者", ""},
        {"会社名", ""},
        {"分類", ""},
        {"スライド数", ""},
        {"マクロ", "False"},
        {"カスタムプロパティ",
         "Approved:True:有無 Archived:False:有無 Count:42:数値(Long) Deadline:2024/04/30:日付 "
         "Effort:PT2H:未知 Project:Kelvane Q1:テキスト Ratio:3.5:数値(Double) "
         "Reviewed:2024/03/20 14:05:30:日付 部署:営業部:テキスト"},
    };
    // The package's chart has a meta.xml of its own; the root one counts.
    ExpectRow("odf/writer.odt", writer);
    // Its office:scripts holds an empty Standard library: no macros either.
    ExpectRow("odf/writer.fodt", writer);
    ExpectRow("odf/template.ott", {{"タイトル", "報告書テンプレート"},
                                   {"保存日", "2024/04/01 9:00:00"},
                                   {"テンプレート", ""}});
    // One expectation for the packaged and the flat spreadsheet, so a difference between the two
    // readers shows up as a failure of one of them.
    const Expected calc = {{"タイトル", "在庫一覧"},
                           {"作成者", "佐藤 花子"},
                           {"更新者", "Hanako Sato"},
                           {"作成日時", "2024/02/01 10:00:00"},
                           {"保存日", "2024/02/02 11:30:00"},
                           {"改訂番号", "3"},
                           {"編集時間", "10"},
                           {"サブタイトル", ""},
                           {"キーワード", ""},
                           {"ページ数", ""},
                           {"カスタムプロパティ", "倉庫:大阪:テキスト"}};
    ExpectRow("odf/calc.ods", calc);
    ExpectRow("odf/calc.fods", calc);
    ExpectRow("odf/impress.odp", {{"タイトル", "製品発表"},
                                  {"作成者", "鈴木 一郎"},
                                  {"更新者", "John Doe"},
                                  {"改訂番号", "4"},
                                  {"編集時間", "30"},
                                  {"カスタムプロパティ", ""},
                                  {"マクロ", "False"}});
    // Macros: a Basic module; a library container without one is none.
    ExpectRow(
        "odf/macro.odt",
        {{"タイトル", "マクロ付き文書"}, {"編集時間", "0"}, {"作成者", ""}, {"マクロ", "True"}});
    ExpectRow("odf/empty-basic.odt", {{"タイトル", "空のライブラリ"}, {"マクロ", "False"}});
    // A package without meta.xml is a document without properties.
    ExpectRow("odf/no-meta.odt", {{"タイトル", ""}, {"マクロ", "False"}});
}

// A flat file keeps its Basic modules inline, in office:scripts after
// office:meta and office:settings.
TEST_F(OfficeHeads, FlatOpenDocumentMacrosAndLongLimits) {
    // Everything up to the place where the macros go. The four numbers sit on both sides of the
    // 32-bit limits: -2147483648 and 2147483647 still count as Long, and the next number beyond
    // each turns into Double while its digits stay the same. The root element is left open here
    // and closed by body.
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
        "xmlns:script=\"urn:oasis:names:tc:opendocument:xmlns:script:1.0\" "
        "xmlns:ooo=\"http://openoffice.org/2004/office\">"
        "<office:meta><dc:title>flat</dc:title>"
        "<meta:user-defined meta:name=\"a\" meta:value-type=\"float\">-2147483648"
        "</meta:user-defined>"
        "<meta:user-defined meta:name=\"b\" meta:value-type=\"float\">2147483647"
        "</meta:user-defined>"
        "<meta:user-defined meta:name=\"c\" meta:value-type=\"float\">-2147483649"
        "</meta:user-defined>"
        "<meta:user-defined meta:name=\"d\" meta:value-type=\"float\">2147483648"
        "</meta:user-defined></office:meta>"
        "<office:settings/>";
    // A library that really holds a module with source text, which is what the macro head looks
    // for; a library without a module counts as no macros.
    const std::string module =
        "<office:scripts><office:script script:language=\"ooo:Basic\"><ooo:libraries>"
        "<ooo:library-embedded ooo:name=\"Standard\"><ooo:module ooo:name=\"Module1\">"
        "<ooo:source-code>Sub Main\nEnd Sub</ooo:source-code></ooo:module>"
        "</ooo:library-embedded></ooo:libraries></office:script></office:scripts>";
    const std::string body = "<office:body><office:text/></office:body></office:document>";
    test::TempTree t;
    // The two files differ only in the scripts element between settings and body, so any
    // difference in the macro head comes from that element.
    const std::string with = t.File("with.fodt", head + module + body);
    const std::string without = t.File("without.fodt", head + body);
    const std::string custom =
        "a:-2147483648:数値(Long) b:2147483647:数値(Long) c:-2147483649:数値(Double) "
        "d:2147483648:数値(Double)";
    for (const auto& [file, macros] : {std::pair{with, "True"}, std::pair{without, "False"}}) {
        SCOPED_TRACE(file);
        const auto values = Row(file).Values();
        EXPECT_EQ(values.at("Office文書のマクロ"), macros);
        EXPECT_EQ(values.at("Office文書のタイトル"), "flat");
        EXPECT_EQ(values.at("Office文書のカスタムプロパティ"), custom);
        // Asks for the macro head alone. No field of office:meta is wanted then, yet the reader
        // must still go on to office:scripts, which comes after it.
        EXPECT_EQ(Row(file, {"Office文書のマクロ"}).Values().at("Office文書のマクロ"), macros);
    }
}

TEST_F(OfficeHeads, DamagedAndHostileOpenDocumentFilesGiveEmptyValues) {
    for (const char* file :
         {"odf/damaged-meta.odt", "odf/doctype.odt", "odf/bomb.odt", "odf/bomb-lying-size.odt",
          "odf/deep.odt", "odf/many-attributes.odt", "odf/not-a-zip.odt"}) {
        SCOPED_TRACE(file);
        // The macro head must be empty too: "False" would claim that the document had been read
        // and held none. Values returns the map by value, so the temporary Row may end before the
        // loop body runs.
        for (const auto& [head, value] : Row(kFixtures + "/" + file).Values())
            EXPECT_EQ(value, "") << head;
    }
}

TEST_F(OfficeHeads, MacrosInStoragesInsidePowerPointAndInPackages) {
    const std::pair<const char*, const char*> cases[] = {
        {"ole/poi_SimpleMacro.doc", "True"},        // "Macros" storage
        {"ole/poi_SimpleMacro.xls", "True"},        // "_VBA_PROJECT_CUR" storage
        {"ole/poi_SimpleMacro.ppt", "True"},        // VBA inside the PowerPoint stream
        {"ole/poi_SampleShow.ppt", "False"},        // a presentation without
        {"ole/poi_HeaderWithMacros.doc", "False"},  // says macros, holds none
        {"ole/poi_TestMickey.doc", "False"},
        {"ooxml/poi_SimpleMacro.xlsm", "True"},  // vbaProject.bin part
        {"ooxml/exiftool_OOXML.docx", "False"},
    };
    for (const auto& [file, macros] : cases) {
        // With this one head no property is requested, so macros have to be found without help
        // from the summary fields.
        Row row(kFixtures + "/" + file, {"Office文書のマクロ"});
        EXPECT_EQ(row.Values().at("Office文書のマクロ"), macros) << file;
    }
}

TEST_F(OfficeHeads, CustomPropertiesInDocumentOrderWithTheirTypeWords) {
    ExpectRow("ole/poi_TestMickey.doc",
              {{"カスタムプロパティ",
                "Checked by:Mickey:テキスト Client:sample client:テキスト "
                "Department:sample department:テキスト Destination:sample destination:テキスト "
                "Disposition:sample disposition:テキスト Division:sample division:テキスト"}});
    // The two hyperlink properties are binary: they give only their type word.
    ExpectRow("ole/exiftool_FlashPix.ppt",
              {{"カスタムプロパティ",
                ":未知 :未知 Custom Text:customtext:テキスト Custom Number:42:数値(Long) "
                "Custom Date:2007/01/09 14:00:00:日付 Custom Boolean:True:有無"}});
    ExpectRow("ole/poi_TestUnicode.xls",
              {{"カスタムプロパティ",
                "_AdHocReviewCycleID:-96070278:数値(Long) "
                "_EmailSubject:MCon_Info zu Office bei Schreiner:テキスト "
                "_AuthorEmail:petrovitsch@schreiner-online.de:テキスト "
                "_AuthorEmailDisplayName:Petrovitsch, Wilhelm:テキスト"}});
    // The map is kept in a named variable because custom below refers into it; a reference into
    // the temporary result would dangle.
    const auto docx = Row(kFixtures + "/ooxml/exiftool_OOXML.docx").Values();
    const std::string& custom = docx.at("Office文書のカスタムプロパティ");
    // Only the start, one entry in the middle and the end of this long text are pinned. rfind at
    // position 0 gives 0 exactly when the text begins with the string.
    EXPECT_EQ(custom.rfind("Checked by:Checked by:テキスト Client:Client:テキスト "
                           "Date completed:2009/10/23 16:00:00:日付 ",
                           0),
              0u)
        << custom;
    // The blanks on both sides make this a whole entry, not the tail of a longer property name.
    EXPECT_NE(custom.find(" Document number:35:数値(Long) "), std::string::npos);
    EXPECT_TRUE(custom.ends_with(" A Custom Field:A Custom field contents:テキスト")) << custom;
}

// The two arguments have separate jobs. The kind says which member holds the value and so how the
// text is made, while the stored type code decides the type word: a Signed value is 数値(Long) as
// kVtI4 but 未知 as kVtI8.
PropertyValue Value(Kind kind, uint16_t type) {
    PropertyValue v;
    v.kind = kind;
    v.type = type;
    return v;
}

// The dates in the table are chosen for their edges. 15:00 UTC on 9 January is midnight of the
// 10th in Tokyo, and midnight shows the date alone. OLE dates are not shifted: 36206.75 is 18:00
// as stored. Day 0 shows only the time, so 0.5 is 12:00:00. In a negative date the fraction still
// counts forward within its day: -1.25 is day -1, 1899/12/29, plus a quarter of a day, 6:00:00.
TEST_F(OfficeHeads, EveryStoredTypeHasItsTextAndTypeWord) {
    struct Case {
        PropertyValue value;
        // No value means that the property has no text form, which differs from an empty text:
        // Empty gives "", Null gives nullopt.
        std::optional<std::string> text;
        const char* word;
    };
    // Works on a copy and returns it, so that one expression can fill in the member belonging to
    // the kind and the table can stay const.
    auto with = [](PropertyValue v, auto set) {
        set(v);
        return v;
    };
    using namespace formats;
    // Numbers that a careless conversion would spoil: -9007199254740993 is one past what a double
    // holds exactly, so 64-bit integers must not pass through one. 1.1f widened to double is about
    // 1.10000002, and must still read 1.1 because its type is the four-byte real. Currency counts
    // ten-thousandths, so -125000 is -12.5.
    const Case cases[] = {
        {with(Value(Kind::Text, kVtLpstr), [](auto& v) { v.text = "abc"; }), "abc", "テキスト"},
        {with(Value(Kind::Text, kVtLpwstr), [](auto& v) { v.text = "第1章"; }), "第1章",
         "テキスト"},
        {with(Value(Kind::Text, kVtBstr), [](auto& v) { v.text = ""; }), "", "テキスト"},
        {with(Value(Kind::Signed, kVtI2), [](auto& v) { v.integer = -7; }), "-7", "数値(Long)"},
        {with(Value(Kind::Signed, kVtI4), [](auto& v) { v.integer = 100; }), "100", "数値(Long)"},
        {with(Value(Kind::Signed, kVtI1), [](auto& v) { v.integer = -128; }), "-128", "数値(Long)"},
        {with(Value(Kind::Unsigned, kVtUi1), [](auto& v) { v.unsignedInteger = 255; }), "255",
         "数値(Long)"},
        {with(Value(Kind::Unsigned, kVtUi2), [](auto& v) { v.unsignedInteger = 65535; }), "65535",
         "数値(Long)"},
        {with(Value(Kind::Unsigned, kVtUi4), [](auto& v) { v.unsignedInteger = 4294967295u; }),
         "4294967295", "数値(Long)"},
        {with(Value(Kind::Signed, kVtInt), [](auto& v) { v.integer = 5; }), "5", "数値(Long)"},
        {with(Value(Kind::Unsigned, kVtUint), [](auto& v) { v.unsignedInteger = 6; }), "6",
         "数値(Long)"},
        {with(Value(Kind::Signed, kVtI8), [](auto& v) { v.integer = -9007199254740993; }),
         "-9007199254740993", "未知"},
        {with(Value(Kind::Unsigned, kVtUi8),
              [](auto& v) { v.unsignedInteger = 18446744073709551615u; }),
         "18446744073709551615", "未知"},
        {with(Value(Kind::Real, kVtR8), [](auto& v) { v.real = 3.25; }), "3.25", "数値(Double)"},
        {with(Value(Kind::Real, kVtR8), [](auto& v) { v.real = 0.1; }), "0.1", "数値(Double)"},
        {with(Value(Kind::Real, kVtR8), [](auto& v) { v.real = 1e20; }), "1E+20", "数値(Double)"},
        {with(Value(Kind::Real, kVtR4), [](auto& v) { v.real = double(1.1f); }), "1.1",
         "数値(Double)"},
        {with(Value(Kind::Currency, kVtCy), [](auto& v) { v.integer = -125000; }), "-12.5", "未知"},
        {with(Value(Kind::Decimal, kVtDecimal),
              [](auto& v) {
                  // A decimal is an integer and a count of decimal places: 31415 with scale 4 is
                  // 31415 / 10000 = 3.1415.
                  v.unsignedInteger = 31415;
                  v.scale = 4;
              }),
         "3.1415", "未知"},
        {with(Value(Kind::Bool, kVtBool), [](auto& v) { v.boolean = true; }), "True", "有無"},
        {with(Value(Kind::Bool, kVtBool), [](auto& v) { v.boolean = false; }), "False", "有無"},
        {with(Value(Kind::FileTime, kVtFiletime),
              [](auto& v) { v.unsignedInteger = testing::UtcFileTime(2007, 1, 9, 15); }),
         "2007/01/10", "日付"},
        {with(Value(Kind::FileTime, kVtFiletime),
              [](auto& v) { v.unsignedInteger = testing::UtcFileTime(1999, 2, 15, 7, 0, 30); }),
         "1999/02/15 16:00:30", "日付"},
        {with(Value(Kind::OleDate, kVtDate), [](auto& v) { v.real = 36206.75; }),
         "1999/02/15 18:00:00", "日付"},
        {with(Value(Kind::OleDate, kVtDate), [](auto& v) { v.real = 0.5; }), "12:00:00", "日付"},
        {with(Value(Kind::OleDate, kVtDate), [](auto& v) { v.real = -1.25; }), "1899/12/29 6:00:00",
         "日付"},
        {Value(Kind::Empty, kVtEmpty), "", "未知"},
        {Value(Kind::Null, kVtNull), std::nullopt, "未知"},
        {with(Value(Kind::Error, kVtError), [](auto& v) { v.unsignedInteger = 0x80004005; }),
         std::nullopt, "未知"},
        {with(Value(Kind::Bytes, kVtBlob), [](auto& v) { v.text = "xyz"; }), std::nullopt, "未知"},
        {Value(Kind::Bytes, kVtClsid), std::nullopt, "未知"},
        {Value(Kind::Bytes, kVtCf), std::nullopt, "未知"},
        {Value(Kind::Vector, kVtVector | kVtLpstr), std::nullopt, "未知"},
        {Value(Kind::Vector, kVtVector | kVtVariant), std::nullopt, "未知"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.type);
        EXPECT_EQ(PropertyValueText(c.value), c.text);
        EXPECT_EQ(GetCustomPropertyTypeName(CustomPropertyTypeOf(c.value)), c.word);
    }
    // Codes that stand for no known type, below and above the known ones, must give the word for
    // unknown and not fail.
    EXPECT_EQ(GetCustomPropertyTypeName(0), "未知");
    EXPECT_EQ(GetCustomPropertyTypeName(6), "未知");
    EXPECT_EQ(GetCustomPropertyTypeName(-1), "未知");
}

// A reader that hands out one made-up document and counts its calls.
int g_reads = 0;
// What CountingReader hands out, as a copy. It keeps its content from one test to the next, so
// each test that fills it starts by assigning {}.
DocumentProperties g_document;
// The request of the latest call to CountingReader, kept so that a test can see what the row asked
// for.
formats::DocumentRequest g_request;
// Has the signature of a DocumentReader and ignores the path, so the rows that use it may name
// files that do not exist.
Result<DocumentProperties> CountingReader(const std::string&,
                                          const formats::DocumentRequest& request,
                                          const std::atomic<bool>*, os::WalkBase*) {
    g_request = request;
    ++g_reads;
    return g_document;
}
// Counts the call before it fails, so a test can tell one failed read from a read repeated for
// each head.
Result<DocumentProperties> FailingReader(const std::string&, const formats::DocumentRequest&,
                                         const std::atomic<bool>*, os::WalkBase*) {
    ++g_reads;
    return FormatError("not an Office document");
}

// Stored as kVtLpstr, which gives custom properties made with it the type word テキスト.
PropertyValue Text(std::string s) {
    PropertyValue v = Value(Kind::Text, formats::kVtLpstr);
    v.text = std::move(s);
    return v;
}

TEST_F(OfficeHeads, OneReadPerRowAtItsFirstOfficeHead) {
    g_document = {};
    g_document.Set(DocumentField::Title, Text("T"));
    g_document.Set(DocumentField::Author, Text("A"));
    // Holds one head that is not an Office head, one that appears twice and one with the prefix
    // but no such property. The first and the last of these give an empty column, and the repeated
    // one gives its value both times without a second read.
    Row row("/x/doc.doc", {"ファイル名", "Office文書の作成者", "Office文書のタイトル",
                           "Office文書の作成者", "Office文書の著者", "Office文書のマクロ"});
    g_reads = 0;
    row.Values(CountingReader);
    EXPECT_EQ(g_reads, 1);
    EXPECT_EQ(row.columns, (std::vector<std::string>{"", "A", "T", "A", "", "False"}));
    // Only what the heads need is asked for.
    EXPECT_EQ(g_request.fields.count(), 2u);
    // Two fields come out of the five Office heads: the repeated author counts once, the unknown
    // name adds nothing, and macros are asked for by a flag of their own.
    EXPECT_TRUE(g_request.Wants(DocumentField::Title));
    EXPECT_TRUE(g_request.Wants(DocumentField::Author));
    EXPECT_TRUE(g_request.macros);
    EXPECT_FALSE(g_request.customProperties);
    // The next row reads again.
    row.Values(CountingReader);
    // The counter was not reset, so 2 means exactly one more read for the second row.
    EXPECT_EQ(g_reads, 2);
}

TEST_F(OfficeHeads, ApplicationJoinsNameAndVersionAndDropsTrailingBlanks) {
    struct Case {
        std::optional<PropertyValue> app, version;
        const char* text;
    };
    // An integer version holds the major number in its upper 16 bits and the minor number in its
    // lower 16. The minor number is padded to four digits, so 12 << 16 reads "12.0000".
    PropertyValue packed = Value(Kind::Signed, formats::kVtI4);
    packed.integer = (12 << 16) | 0;
    // A version stored as text is used as it is. Blanks are dropped only at the end: a version
    // without a name keeps the blank that joins the two, giving " 1.0", while a name alone loses
    // both that blank and its own trailing ones.
    const Case cases[] = {
        {Text("Microsoft Excel"), packed, "Microsoft Excel 12.0000"},
        {Text("Microsoft Excel"), Text("14.0300"), "Microsoft Excel 14.0300"},
        {Text("Microsoft Excel  "), std::nullopt, "Microsoft Excel"},
        {std::nullopt, std::nullopt, ""},
        {std::nullopt, Text("1.0"), " 1.0"},
    };
    for (const auto& c : cases) {
        // Needed in each round, or the name or version of the case before would still be set where
        // this case has none.
        g_document = {};
        if (c.app) g_document.Set(DocumentField::AppName, *c.app);
        if (c.version) g_document.Set(DocumentField::Version, *c.version);
        Row row("/x/a.xls", {"Office文書のアプリケーション"});
        EXPECT_EQ(row.Values(CountingReader).at("Office文書のアプリケーション"), c.text);
    }
}

TEST_F(OfficeHeads, ValuesWithoutTextFormLeaveOnlyTheirHeadEmpty) {
    g_document = {};
    // Bytes have no text form, so the title comes out empty while the author beside it is still
    // shown.
    PropertyValue blob = Value(Kind::Bytes, formats::kVtBlob);
    g_document.Set(DocumentField::Title, blob);
    g_document.Set(DocumentField::Author, Text("A"));
    // Its name is never set. A property lacking a name or a text shrinks to a colon and its type
    // word: this one loses its value "v" and gives ":テキスト", and the null one below loses its name
    // "n" and gives ":未知".
    formats::CustomProperty noName;
    noName.value = Text("v");
    formats::CustomProperty nullValue;
    nullValue.name = "n";
    nullValue.value = Value(Kind::Null, formats::kVtNull);
    // The kind is known but the type code is not, so the number is still written and only the type
    // word falls back: "odd:3:未知".
    formats::CustomProperty odd;
    odd.name = "odd";
    odd.value = Value(Kind::Signed, 0x99);
    odd.value.integer = 3;
    g_document.customProperties = {noName, nullValue, odd};
    auto values = Row("/x/a.doc").Values(CountingReader);
    EXPECT_EQ(values.at("Office文書のタイトル"), "");
    EXPECT_EQ(values.at("Office文書の作成者"), "A");
    EXPECT_EQ(values.at("Office文書のカスタムプロパティ"), ":テキスト :未知 odd:3:未知");
}

TEST_F(OfficeHeads, FilesThatAreNoDocumentGiveEmptyFields) {
    test::TempTree dir;
    const std::string text = dir.File("plain.txt", "just text\n");
    // A text file, a table lying among the fixtures and a path where nothing exists: each must
    // give empty columns and not stop the row.
    for (const std::string& path :
         {text, kFixtures + "/ooxml/MANIFEST.tsv", kFixtures + "/ole/no such file.doc"}) {
        for (const auto& [head, value] : Row(path).Values()) EXPECT_EQ(value, "") << path << head;
    }
    // A folder is not opened at all.
    g_reads = 0;
    Row folder("/x/folder");
    // The attribute in the entry alone marks the folder; nothing exists at the path, and the count
    // of 0 reads shows that the reader was never called.
    folder.entry.attributes = os::kAttrDirectory;
    for (const auto& [head, value] : folder.Values(CountingReader)) EXPECT_EQ(value, "") << head;
    EXPECT_EQ(g_reads, 0);
    g_reads = 0;
    Row failing("/x/bad.doc");
    for (const auto& [head, value] : failing.Values(FailingReader)) EXPECT_EQ(value, "") << head;
    // All 31 heads were asked for, yet the reader ran once: a failed read is remembered for the
    // row and not tried again.
    EXPECT_EQ(g_reads, 1);
}

TEST_F(OfficeHeads, DispatchSendsEveryOfficeNameHereAndTheReaderExists) {
    EXPECT_TRUE(ExistDSOleDll());
    OfficeRowState office;
    // With an empty list of heads nothing is put into the state, although the file is a readable
    // document.
    GetOfficeDocProperties(kFixtures + "/ole/poi_TestMickey.doc", {}, office);
    EXPECT_TRUE(office.values.empty());
    auto rule = ResolveHead("Office文書のタイトル");
    ASSERT_TRUE(rule.isOffice);
    // Used only for its entry, path and list of heads. Values is not called; the context is put
    // together by hand so that the value comes through EvaluateHead and the real reader.
    Row row(kFixtures + "/ole/poi_TestMickey.doc", {"Office文書のタイトル"});
    OfficeRowState state;
    RunValues run;
    ChecksumTexts checksums{};
    RowCaches caches;
    EntryContext ctx{row.entry, "", row.fullPath, run, checksums, row.officeHeads, state, caches};
    EXPECT_EQ(EvaluateHead(rule, "Office文書のタイトル", ctx), "sample title");

    // Once the run is cancelled the document is not read on.
    std::atomic<bool> cancel{true};
    // The run holds just a pointer, so the flag has to live as long as anything is evaluated with
    // this run.
    run.cancel = &cancel;
    // A new state makes the row start unread, so the empty title below comes from the cancelled
    // run and the title found above cannot answer in its place.
    OfficeRowState cancelled;
    EntryContext stopped{row.entry,       "",        row.fullPath, run, checksums,
                         row.officeHeads, cancelled, caches};
    EXPECT_EQ(EvaluateHead(rule, "Office文書のタイトル", stopped), "");
}

}  // namespace
}  // namespace kelvane
