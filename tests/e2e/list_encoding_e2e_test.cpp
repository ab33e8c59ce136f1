// Lists for spreadsheets, made by the real program: the list encodings and
// the formula guard, on real folders.
#include <gtest/gtest.h>

#include "os/locale_text.h"
#include "support/run_binary.h"
#include "support/temp_tree.h"

namespace kelvane {
namespace {

using test::ReadWholeFile;
using test::RunKelvane;
using test::RunResult;
using test::TempTree;
using test::WriteWholeFile;

using test::kTokyoUtf8Env;

TEST(ListEncoding, JapaneseNamesDecodeBackToTheUtf8List) {
    TempTree t;
    const std::string in = t.Folder("in");
    for (const char* name :
         {"日本語の資料.txt", "ファイル一覧（２０２４年）.csv", "表計算", "abc.txt"})
        t.File(std::string("in/") + name, "12345");
    t.Folder("in/写真");
    // Folders listed too, and a separator of the user's, which is encoded as well.
    const std::string settings =
        t.File("list.ini",
               "[FileType]\r\nFileType=ゾルテム設定ファイル\r\n[Settings]\r\n"
               "Heads=ファイル名|パス名|サイズ（バイト）|属性|\r\nExclusionAttributes=0\r\n"
               "SeparaterChar=3\r\nCustomizedSeparater=・\r\n");
    auto make = [&](const std::string& encoding) {
        const std::string list = t.Path("list-" + encoding + ".csv");
        RunResult r = RunKelvane({"/s", settings, "/f", in, "/l", list, "/e", encoding, "/auto"},
                                 kTokyoUtf8Env);
        EXPECT_EQ(r.exitCode, 0) << encoding << ": " << r.stdErr;
        return ReadWholeFile(list);
    };
    const std::string utf8 = make("utf-8");
    ASSERT_NE(utf8.find("日本語の資料.txt"), std::string::npos);
    ASSERT_NE(utf8.find("\"ファイル一覧（２０２４年）.csv\"・"), std::string::npos);
    ASSERT_NE(utf8.find("\"写真\"・"), std::string::npos);
    EXPECT_NE(utf8.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(make("system"), utf8);  // the tests run under C.UTF-8

    const std::string withBom = make("UTF-8-BOM");  // names in any letter case
    EXPECT_EQ(withBom.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(withBom.substr(3), utf8);

    const std::string cp932 = make("cp932");
    EXPECT_NE(cp932.find("\x93\xFA\x96\x7B\x8C\xEA"), std::string::npos);  // 日本語
    bool ok = false;
    EXPECT_EQ(os::ConvertEncoding(cp932, "CP932", "UTF-8", &ok), utf8);
    EXPECT_TRUE(ok);

    const std::string utf16 = make("utf-16le-bom");
    ASSERT_GE(utf16.size(), 2u);
    EXPECT_EQ(utf16.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(utf16.substr(utf16.size() - 4), std::string("\r\0\n\0", 4));
    EXPECT_EQ(os::ConvertEncoding(utf16.substr(2), "UTF-16LE", "UTF-8", &ok), utf8);
    EXPECT_TRUE(ok);
}

TEST(ListEncoding, WhatTheEncodingCannotHoldBecomesAQuestionMark) {
    TempTree t;
    t.File("in/café ☃.txt");
    const std::string list = t.Path("list.csv");
    RunResult r = RunKelvane(
        {"/f", t.Path("in"), "/l", list, "/e", "cp932", "/h", "/c", "ファイル名", "/auto"},
        kTokyoUtf8Env);
    EXPECT_EQ(r.exitCode, 0) << r.stdErr;
    EXPECT_EQ(ReadWholeFile(list), "\"caf? ?.txt\"\r\n");
}

// A name that is no UTF-8 (made under another locale) cannot make a UTF-8
// list invalid; the system's list keeps its bytes, as ls and find show them.
TEST(ListEncoding, AUtf8ListReplacesBytesThatAreNoUtf8) {
    TempTree t;
    t.File("in/a\xFF\xFE.txt");
    const std::string list = t.Path("list.csv");
    auto make = [&](const char* encoding) {
        RunResult r = RunKelvane(
            {"/f", t.Path("in"), "/l", list, "/e", encoding, "/h", "/c", "ファイル名", "/auto"},
            {"TZ=Asia/Tokyo", "LC_ALL=C"});
        EXPECT_EQ(r.exitCode, 0) << encoding << ": " << r.stdErr;
        return ReadWholeFile(list);
    };
    EXPECT_EQ(make("utf-8"), "\"a\uFFFD\uFFFD.txt\"\r\n");
    EXPECT_EQ(make("utf-8-bom"), "\xEF\xBB\xBF\"a\uFFFD\uFFFD.txt\"\r\n");
    EXPECT_EQ(make("system"), "\"a\xFF\xFE.txt\"\r\n");
}

TEST(ListEncoding, AnUnknownNameIsReportedAndChangesNothing) {
    TempTree t;
    t.File("in/資料.txt");
    const std::string list = t.Path("list.csv");
    RunResult r = RunKelvane(
        {"/f", t.Path("in"), "/l", list, "/e", "utf-8-bom", "/encoding", "utf8", "/auto"},
        kTokyoUtf8Env);
    // The list is still made, with the encoding set before; the run failed
    // to do what it was asked, so the status says so.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.stdErr.find("/encoding: \"utf8\" is no encoding"), std::string::npos) << r.stdErr;
    EXPECT_NE(r.stdErr.find("it stays utf-8-bom"), std::string::npos) << r.stdErr;
    const std::string bytes = ReadWholeFile(list);
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(bytes.find("\r\n\"資料.txt\","), std::string::npos);
}

TEST(FormulaGuard, NamesThatASpreadsheetWouldRunAreGuardedInTheRealList) {
    TempTree t;
    for (const char* name :
         {"=HYPERLINK(1)", "+1+1.txt", "-x", "@SUM(1,2)", "\tlead", "a=b", "plain.txt"})
        t.File(std::string("in/") + name, "1");
    const std::string list = t.Path("list.csv");
    const std::string settings =
        t.File("guard.ini",
               "[FileType]\r\nFileType=ゾルテム設定ファイル\r\n[Settings]\r\n"
               "Heads=ファイル名|サイズ（バイト）|\r\nDoubleQuate=False\r\nFormulaGuard=True\r\n");
    RunResult r =
        RunKelvane({"/s", settings, "/f", t.Path("in"), "/l", list, "/auto"}, kTokyoUtf8Env);
    EXPECT_EQ(r.exitCode, 0) << r.stdErr;
    // Never the header; quoted (for its comma) with the guard inside the quotes.
    EXPECT_EQ(ReadWholeFile(list),
              "ファイル名,サイズ（バイト）\r\n"
              "'\tlead,1\r\n"
              "'+1+1.txt,1\r\n"
              "'-x,1\r\n"
              "'=HYPERLINK(1),1\r\n"
              "\"'@SUM(1,2)\",1\r\n"
              "a=b,1\r\n"
              "plain.txt,1\r\n");
    // Without /auto the setting file is written back, with the guard on.
    RunResult again =
        RunKelvane({"/s", settings, "/f", t.Path("in"), "/l", list, "/p", "/m"}, kTokyoUtf8Env);
    EXPECT_EQ(again.exitCode, 0) << again.stdErr;
    const std::string saved = ReadWholeFile(settings);
    EXPECT_NE(saved.find("\r\nFormulaGuard=True\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\r\nListEncoding=system\r\n"), std::string::npos) << saved;
}

}  // namespace
}  // namespace kelvane
