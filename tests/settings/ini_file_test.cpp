/*
 * Exercises cIni, which works on the section named by Section in the file named by FileName; both
 * may be changed between calls, and the next call follows them. The tests put raw bytes in a
 * temporary file, call the getters and setters, and compare either the returned text or the whole
 * file, so that line ends, key order and untouched lines are checked as well. The last two tests
 * cover the choice of encoding, which hangs on the FileType marker inside the file.
 */
#include "settings/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/config_home.h"
#include "support/temp_tree.h"

namespace kelvane {
namespace {

using test::ReadWholeFile;
using test::TempTree;
using test::WriteWholeFile;

class IniTest : public ::testing::Test {
protected:
    TempTree dir;
    cIni ini;
    void SetUp() override {
        // Only the name is set; no file exists until a test writes one.
        ini.FileName = dir.Path("a.ini");
        ini.Section = "S";
    }
};

TEST_F(IniTest, ReadsValuesByTheRules) {
    WriteWholeFile(ini.FileName,
                   "[Other]\r\nk=other\r\n"
                   "[s]\r\n"
                   "Plain=value\r\n"
                   "  Spaced  =   padded value \t\r\n"
                   "Eq=a=b;c\r\n"
                   "Dq=\",\"\r\n"
                   "Sq='x'\r\n"
                   "Mixed=\"x'\r\n"
                   "Inner=say \"hi\"\r\n"
                   "Empty=\r\n"
                   "EmptyQuotes=\"\"\r\n"
                   "Blank=   \r\n"
                   "Num= 16 \r\n"
                   "Lead=12abc\r\n"
                   "Neg=-5\r\n"
                   "Word=abc\r\n"
                   "Huge=99999999999\r\n"
                   "plain=second one is never seen\r\n"
                   "[S]\r\nLater=duplicate section is never seen\r\n");
    struct Case {
        const char* key;
        const char* expected;
    };
    const Case strings[] = {
        {"PLAIN", "value"},
        {"spaced", "padded value"},
        {"Eq", "a=b;c"},
        {"Dq", ","},
        {"Sq", "x"},
        {"Mixed", "\"x'"},
        {"Inner", "say \"hi\""},
        {"Empty", "default"},
        {"EmptyQuotes", "default"},
        {"Blank", "default"},
        {"Missing", "default"},
        {"Later", "default"},
    };
    // Blanks around a value go, and then one pair of matching quotes; "x' does not match and stays
    // whole. An empty result counts as missing, so Empty, EmptyQuotes and Blank all give the
    // default. Names match in any letter case, and the first key or section of a name hides later
    // ones.
    for (const auto& c : strings) EXPECT_EQ(ini.GetString(c.key, "default"), c.expected) << c.key;
    const std::pair<const char*, int32_t> numbers[] = {
        {"Num", 16},  {"Lead", 12},   {"Neg", -5},        {"Word", 0},
        {"Empty", 7}, {"Missing", 7}, {"Huge", INT32_MAX}};
    // Reading stops at the first character that is no digit, so 12abc gives 12 and abc gives 0,
    // not the default. The 7 comes back only for an empty or missing value, and 99999999999 is
    // held at INT32_MAX.
    for (const auto& [key, expected] : numbers) EXPECT_EQ(ini.GetValue(key, 7), expected) << key;
    ini.FileName = dir.Path("missing.ini");
    EXPECT_EQ(ini.GetString("Plain", "default"), "default");
    EXPECT_EQ(ini.GetValue("Num", 16), 16);
}

TEST_F(IniTest, WritesInPlaceAtTheEndOfTheSectionAndTheEndOfTheFile) {
    WriteWholeFile(ini.FileName, "; mine\n[s]\nA = 1\nB=2\n\n[T]\nX=1");
    EXPECT_TRUE(ini.SetString("b", "two"));
    // A new key goes behind the last key of its section, above the blank line that parts it from
    // [T].
    EXPECT_TRUE(ini.SetString("C", "3"));
    ini.Section = "New";
    // X=1 has no line end, so one must be added before the new section or the two would run
    // together. The write also turns the LF ends of the other lines into CR LF.
    EXPECT_TRUE(ini.SetValue("N", -4));
    EXPECT_EQ(ReadWholeFile(ini.FileName),
              "; mine\r\n[s]\r\nA = 1\r\nB=two\r\nC=3\r\n\r\n[T]\r\nX=1\r\n[New]\r\nN=-4\r\n");
    EXPECT_EQ(ini.GetValue("N", 0), -4);
}

TEST_F(IniTest, CreatesTheFileAndDeletesSections) {
    ini.Section = "Gone";
    EXPECT_TRUE(ini.DeleteSection());  // neither file nor section: nothing happens
    EXPECT_FALSE(std::filesystem::exists(ini.FileName));
    EXPECT_TRUE(ini.SetString("K", "v"));
    ini.Section = "Kept";
    EXPECT_TRUE(ini.SetString("K", "v"));
    ini.Section = "gone";
    EXPECT_TRUE(ini.DeleteSection());
    EXPECT_EQ(ReadWholeFile(ini.FileName), "[Kept]\r\nK=v\r\n");
    std::string before = ReadWholeFile(ini.FileName);
    // Deleting a missing section is a success and leaves the bytes as they are.
    EXPECT_TRUE(ini.DeleteSection());
    EXPECT_EQ(ReadWholeFile(ini.FileName), before);
    EXPECT_EQ(ini.GetAllSection(), std::vector<std::string>{"Kept"});
}

TEST_F(IniTest, RefusesWhatItCannotWrite) {
    WriteWholeFile(ini.FileName, "[S]\r\nK=old\r\n");
    // A line break in the value or "=" in the key would read back as something else, so both are
    // refused before the file changes.
    EXPECT_FALSE(ini.SetString("K", "line\r\nbreak"));
    EXPECT_FALSE(ini.SetString("A=B", "v"));
    EXPECT_EQ(ReadWholeFile(ini.FileName), "[S]\r\nK=old\r\n");

    ::chmod(ini.FileName.c_str(), 0444);
    EXPECT_FALSE(ini.SetString("K", "new"));
    EXPECT_EQ(ini.GetString("K", ""), "old");

    ini.FileName = dir.Path("no/such/folder.ini");
    EXPECT_FALSE(ini.SetString("K", "v"));
    ini.FileName = "";
    EXPECT_FALSE(ini.SetString("K", "v"));
    EXPECT_FALSE(ini.Flush());
}

TEST_F(IniTest, CutsValuesAt32766BytesBetweenCharacters) {
    std::string ascii(40000, 'a');
    ini.SetString("Long", ascii);
    EXPECT_EQ(ini.GetString("Long", ""), std::string(32766, 'a'));
    // 32,766 is not a multiple of the three bytes of "あ": the last whole one stays.
    std::string kana;
    for (int i = 0; i < 11000; ++i) kana += "あ";
    ini.SetString("Kana", kana);
    std::string back = ini.GetString("Kana", "");
    EXPECT_EQ(back.size(), 32766u / 3 * 3);
    EXPECT_EQ(back, kana.substr(0, back.size()));
}

TEST_F(IniTest, JunkNulAndVeryLongLinesReadWithoutHarm) {
    std::string junk = "\x89PNG\r\n\x1a\n";
    junk += std::string(1 << 20, '\xff');
    junk += "\n[S]\nK=before";
    junk += std::string("\0", 1);
    junk += "nul\nA=ok\n[S\nB=no closing bracket\n" + std::string(300000, '=') + "\nC=last";
    WriteWholeFile(ini.FileName, junk);
    // The line of K holds a NUL, and such a line is passed over when reading, so the default comes
    // back.
    EXPECT_EQ(ini.GetString("K", "skipped"), "skipped");
    EXPECT_EQ(ini.GetString("A", ""), "ok");
    EXPECT_EQ(ini.GetString("C", ""), "last");
    // "[S" is no section line, so B still belongs to the section above it.
    EXPECT_EQ(ini.GetString("B", ""), "no closing bracket");
    // A write keeps every line it does not touch, byte for byte.
    EXPECT_TRUE(ini.SetString("A", "new"));
    std::string after = ReadWholeFile(ini.FileName);
    // The length is given because the literal has a NUL in it: 8 bytes of "K=before", the NUL and
    // 3 of "nul" make 12.
    EXPECT_NE(after.find(std::string("K=before\0nul", 12)), std::string::npos);
    EXPECT_NE(after.find(std::string(1 << 20, '\xff')), std::string::npos);
    EXPECT_EQ(ini.GetString("A", ""), "new");
}

// The marker and a few values as a Japanese system writes them (code page 932).
const std::string kCp932File =
    "[FileType]\r\nFileType="
    "\x83\x5d\x83\x8b\x83\x65\x83\x80\x90\xdd\x92\xe8\x83\x74\x83\x40\x83\x43\x83\x8b\r\n"
    "[Settings]\r\nFolder=C:\\\x95\x5c\r\nKind=\x8d\x58\x90\x56\x93\xfa\x8e\x9e\x82\xaa(&A)\r\n";

TEST_F(IniTest, ReadsAndWritesBackCodePage932WhenTheMarkerSaysSo) {
    WriteWholeFile(ini.FileName, kCp932File);
    ini.Section = "Settings";
    EXPECT_EQ(ini.FileEncoding(), "CP932");
    // The second byte of 表 is 0x5c, the same as a backslash, so the text has to be decoded by
    // characters and not searched byte by byte.
    EXPECT_EQ(ini.GetString("Folder", ""), "C:\\表");
    EXPECT_EQ(ini.GetString("Kind", ""), "更新日時が(&A)");
    EXPECT_TRUE(ini.SetString("Way", "以降のﾌｧｲﾙ(&T)"));
    EXPECT_EQ(ReadWholeFile(ini.FileName),
              kCp932File + "Way=\x88\xc8\x8d\x7e\x82\xcc\xcc\xa7\xb2\xd9(&T)\r\n");
}

TEST_F(IniTest, InvalidBytesWithoutTheMarkerStayInTheSystemCodePage) {
    std::string noMarker = kCp932File;
    // The search includes "=", so it passes the section line "[FileType]" and hits the key below
    // it. The section stays and only the marker key is gone.
    noMarker.replace(noMarker.find("FileType="), 9, "Other=");
    WriteWholeFile(ini.FileName, noMarker);
    EXPECT_EQ(ini.FileEncoding(), "UTF-8");  // ctest runs in C.UTF-8
    ini.Section = "Settings";
    EXPECT_TRUE(ini.SetString("New", "値"));
    // Only the new line is encoded as UTF-8; the older bytes, which are not valid UTF-8, are kept
    // as they were.
    EXPECT_EQ(ReadWholeFile(ini.FileName), noMarker + "New=値\r\n");
}

}  // namespace
}  // namespace kelvane
