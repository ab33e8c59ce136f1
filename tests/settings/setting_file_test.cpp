/*
 * Checks the setting file that a user exports and imports, through real files in a temporary
 * directory. Options are written, read back into a second ListOptions and compared, or the bytes
 * on disk are compared directly to pin down key order, line ends and encoding. Files that are
 * damaged, foreign or not regular show how far a load gets before it gives up.
 * RecordingUserInterface collects the messages and calls, so the tests also see what the user
 * would be told.
 */
#include "settings/setting_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "settings/ini_file.h"
#include "support/config_home.h"
#include "support/recording_user_interface.h"
#include "support/stored_fields.h"
#include "support/temp_tree.h"

namespace kelvane {
namespace {

using test::ExpectSameStoredFields;
using test::ReadWholeFile;
using test::RecordingUserInterface;
using test::TempTree;
using test::WriteWholeFile;

// Each test gets a fresh directory and recorder. The path has a blank and non-ASCII letters in it,
// so every test that uses it also covers such file names. The file itself does not exist until a
// test writes it.
class SettingFileTest : public ::testing::Test {
protected:
    TempTree dir;
    RecordingUserInterface ui;
    std::string path = dir.Path("設定 one.ini");
};

// Gives the fields values other than their defaults, so a key that is not written or not read
// shows up as a difference. The exclusion mask is 2 + 8 + 32 = 42, which shares no bit with the
// default 16.
ListOptions EveryFieldChanged() {
    ListOptions o;
    o.Heads = {"ファイル名", "CRC32", "MD5"};
    o.Folder = "/data/with blank/資料";
    o.SubdirChk = 1;
    o.FileName = "/out/list;$(x)`y`.csv";
    o.UseTimeSymbol = 1;
    o.WildCard = "*.txt;*.csv|~*";
    o.ExclusionAttributes = 2 | 8 | 32;
    o.SearchCheckedAttributes = true;
    o.CustomizedSeparater = "\\t|\\s";
    // Index 3 selects the user's own string, so after a load Separator has to equal
    // CustomizedSeparater.
    o.SeparaterChar = 3;
    o.Append = true;
    o.DoubleQuate = false;
    o.NotWriteHeader = true;
    o.ListEncoding = ListTextEncoding::Cp932;
    o.FormulaGuard = true;
    o.RememberChecksums = true;
    o.Enable = true;
    o.Kind = kKindLastAccess;
    o.Time = "2024/01/02 3:04:05";
    o.Way = kWayBefore;
    o.OutputFileName1 = "/out/a.csv";
    o.OutputFileName2 = "/out/b.csv";
    o.FolderHistory = {"/f0", "/f1", "/f2"};
    o.FileNameHistory = {"/l0", "/l1"};
    return o;
}

TEST_F(SettingFileTest, EveryFieldRoundTrips) {
    const ListOptions written = EveryFieldChanged();
    ASSERT_TRUE(WriteSettingFile(path, written, WriteMode::Normal));
    ListOptions o;
    ASSERT_TRUE(LoadSettingFile(path, o, ui));
    EXPECT_TRUE(ui.messages.empty());
    ExpectSameStoredFields(o, written);
    EXPECT_EQ(o.Separator, written.CustomizedSeparater);  // the selection follows
    // One load reports the change once, however many fields it sets.
    EXPECT_EQ(std::count(ui.calls.begin(), ui.calls.end(), "OptionsChanged"), 1);
}

// Compares the whole file byte for byte, so a new, renamed or moved key has to be entered here as
// well. Each head is followed by a bar, the last one too, and the empty FileNameHistory leaves no
// section behind.
TEST_F(SettingFileTest, NewFileHasTheKeysInTableOrder) {
    ListOptions o;
    o.FolderHistory = {"/f"};
    ASSERT_TRUE(WriteSettingFile(path, o, WriteMode::Normal));
    EXPECT_EQ(ReadWholeFile(path),
              "[FileType]\r\nFileType=ゾルテム設定ファイル\r\n"
              "[Settings]\r\nHeads=ファイル名|パス名|サイズ（バイト）|更新日時|\r\nFolder=\r\n"
              "SubdirChk=0\r\nFileName=\r\nUseTimeSymbol=0\r\nWildCard=*.*\r\n"
              "ExclusionAttributes=16\r\nSeparaterChar=0\r\nSearchCheckedAttributes=False\r\n"
              "CustomizedSeparater=\r\nAppend=False\r\nDoubleQuate=True\r\nNotWriteHeader=False\r\n"
              "ListEncoding=system\r\nFormulaGuard=False\r\nRememberChecksums=False\r\n"
              "[CompareFileTime]\r\nEnable=False\r\nKind=更新日時が(&A)\r\nTime=（なし）\r\n"
              "Way=以降のﾌｧｲﾙ(&T)\r\nOutputFileName1=\r\nOutputFileName2=\r\n"
              "[FolderHistory]\r\n0=/f\r\n");
}

// A rewrite changes known keys where they stand and leaves the others alone, but the history
// sections are replaced as a whole: keys 1 and 2 left over from the longer list would otherwise
// come back at the next load.
TEST_F(SettingFileTest, RewritingKeepsForeignKeysAndReplacesTheHistories) {
    WriteWholeFile(path,
                   "[Mine]\r\nNote=keep me\r\n[Settings]\r\nFolder=/old\r\nExtra=keep\r\n"
                   "[FolderHistory]\r\n0=/a\r\n1=/b\r\n2=/c\r\n");
    ListOptions o;
    o.Folder = "/new";
    o.FolderHistory = {"/z"};
    ASSERT_TRUE(WriteSettingFile(path, o, WriteMode::Normal));
    cIni ini;
    ini.FileName = path;
    ini.Section = "Mine";
    EXPECT_EQ(ini.GetString("Note", ""), "keep me");
    ini.Section = "Settings";
    EXPECT_EQ(ini.GetString("Folder", ""), "/new");
    EXPECT_EQ(ini.GetString("Extra", ""), "keep");
    ini.Section = "FolderHistory";
    EXPECT_EQ(ini.GetAllKeyEx(), (std::vector<std::pair<std::string, std::string>>{{"0", "/z"}}));
    // Position 0 means that nothing was put in front of the existing sections, and Extra still
    // follows Folder.
    EXPECT_EQ(ReadWholeFile(path).find(
                  "[Mine]\r\nNote=keep me\r\n[Settings]\r\nFolder=/new\r\nExtra=keep\r\n"),
              0u);
}

TEST_F(SettingFileTest, MissingFileAndMissingMarkerChangeNothing) {
    ListOptions o = EveryFieldChanged();
    const ListOptions before = o;
    EXPECT_FALSE(LoadSettingFile(path, o, ui));
    // The history entry is bait: /x would turn up in the options if the histories were read before
    // the marker was checked.
    WriteWholeFile(dir.Path("other.ini"),
                   "[FileType]\r\nFileType=something else\r\n[FolderHistory]\r\n0=/x\r\n");
    EXPECT_FALSE(LoadSettingFile(dir.Path("other.ini"), o, ui));
    EXPECT_EQ(ui.MessageTexts(),
              (std::vector<std::string>{
                  "指定された設定ファイル\r\n\r\n" + path + "\r\n\r\nは存在しません。",
                  dir.Path("other.ini") +
                      "\r\n\r\nこのファイルはゾルテムの設定ファイルではありません。"}));
    for (const auto& m : ui.messages) {
        EXPECT_EQ(m.title, "ゾルテム");
        EXPECT_EQ(m.icon, MessageIcon::Error);
    }
    EXPECT_EQ(o.FolderHistory, before.FolderHistory);
    EXPECT_EQ(o.Folder, before.Folder);
}

TEST_F(SettingFileTest, AFifoOrADeviceIsNoSettingFileAndDoesNotHang) {
    const std::string fifo = dir.Path("fifo.ini");
    // No one opens the writing end, so a plain blocking open for reading would wait here forever;
    // /dev/zero opens at once but has no end to read up to.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ListOptions o = EveryFieldChanged();
    for (const std::string& p : {fifo, std::string("/dev/zero")}) {
        ui.messages.clear();
        EXPECT_FALSE(LoadSettingFile(p, o, ui)) << p;
        EXPECT_EQ(ui.MessageTexts(),
                  std::vector<std::string>{
                      p + "\r\n\r\nこのファイルはゾルテムの設定ファイルではありません。"});
    }
    EXPECT_EQ(o.Folder, EveryFieldChanged().Folder);
}

// Shows the order inside a load: marker, then histories, then Heads. A missing Heads ends the load
// with false and without a message, yet the histories are already replaced and the change is
// reported.
TEST_F(SettingFileTest, WithoutHeadsOnlyTheHistoriesAreReplaced) {
    // Written while the head list was empty: Heads is empty, which reads as missing.
    ListOptions empty;
    empty.Heads.clear();
    empty.FolderHistory = {"/h0", "/h1", "/gap follows"};
    WriteSettingFile(path, empty, WriteMode::Normal);
    cIni ini;
    ini.FileName = path;
    ini.Section = "FolderHistory";
    // Leaves keys 0, 1 and 3. Loading counts up from 0 and stops at the first missing key, so only
    // /h0 and /h1 arrive.
    ini.DeleteKey("2");
    ini.SetString("3", "/after the gap");

    ListOptions o = EveryFieldChanged();
    EXPECT_FALSE(LoadSettingFile(path, o, ui));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(o.FolderHistory, (std::vector<std::string>{"/h0", "/h1"}));
    // The file has no such section, which empties the list instead of keeping the old entries.
    EXPECT_TRUE(o.FileNameHistory.empty());
    EXPECT_EQ(o.Heads, EveryFieldChanged().Heads);
    EXPECT_EQ(o.Folder, EveryFieldChanged().Folder);
    EXPECT_EQ(std::count(ui.calls.begin(), ui.calls.end(), "OptionsChanged"), 1);
}

// A failed load is not rolled back: what was read before the bad boolean stays in the options, and
// what comes after it keeps its old value. The file also uses bare line feeds, which are accepted
// like the CR LF pairs written elsewhere.
TEST_F(SettingFileTest, LoadsWhatEachKeyHoldsAndStopsAtABooleanThatDoesNotConvert) {
    WriteWholeFile(path,
                   "[FileType]\nFileType=ゾルテム設定ファイル\n"
                   "[Settings]\nHeads=ファイル名|\nExclusionAttributes=2\nCustomizedSeparater=; \n"
                   "SeparaterChar=9\nAppend=perhaps\nDoubleQuate=False\n");
    ListOptions o;
    // The file says False, so this stays true only if loading stopped at Append.
    o.DoubleQuate = true;
    EXPECT_FALSE(LoadSettingFile(path, o, ui));
    EXPECT_EQ(o.Heads, std::vector<std::string>{"ファイル名"});
    EXPECT_EQ(o.ExclusionAttributes, 2);    // exactly the hidden mark
    EXPECT_EQ(o.CustomizedSeparater, ";");  // the blank at its end is gone
    EXPECT_EQ(o.SeparaterChar, 0);          // no such item: the comma
    EXPECT_EQ(o.Separator, ",");
    EXPECT_TRUE(o.DoubleQuate);  // never reached
}

TEST_F(SettingFileTest, LoadsAFileWrittenInCodePage932AndWritesItBackSo) {
    const std::string marker =
        "\x83\x5d\x83\x8b\x83\x65\x83\x80\x90\xdd\x92\xe8\x83\x74\x83\x40\x83\x43\x83\x8b";
    WriteWholeFile(
        path, "[FileType]\r\nFileType=" + marker +
                  "\r\n[Settings]\r\nHeads="
                  "\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x7c\x83\x70\x83\x58\x96\xbc\x7c\r\n"
                  "Folder=C:\\\x95\x5c\r\n[FolderHistory]\r\n0=/data/\x8e\x91\x97\xbf\r\n");
    ListOptions o;
    // Both are moved off their defaults first, so that the checks below can tell a reset from a
    // field left alone.
    o.ListEncoding = ListTextEncoding::Utf8Bom;
    o.FormulaGuard = true;
    ASSERT_TRUE(LoadSettingFile(path, o, ui));
    EXPECT_EQ(o.Heads, (std::vector<std::string>{"ファイル名", "パス名"}));
    // Keys the file does not have take their defaults.
    EXPECT_EQ(o.ListEncoding, ListTextEncoding::System);
    EXPECT_FALSE(o.FormulaGuard);
    // The second byte of 表 in code page 932 is 0x5c, the same as a backslash; the text has to be
    // decoded as a whole and not split or unescaped byte by byte.
    EXPECT_EQ(o.Folder, "C:\\表");
    EXPECT_EQ(o.FolderHistory, std::vector<std::string>{"/data/資料"});

    o.Folder = "/新しい";
    ASSERT_TRUE(WriteSettingFile(path, o, WriteMode::Normal));
    std::string bytes = ReadWholeFile(path);
    // The section line takes 10 characters and its line end 2, so the marker line starts at 12,
    // still in its old bytes.
    EXPECT_EQ(bytes.find("FileType=" + marker + "\r\n"), 12u);
    EXPECT_NE(bytes.find("Folder=/\x90\x56\x82\xb5\x82\xa2\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("NotWriteHeader=False\r\nListEncoding=system\r\nFormulaGuard=False\r\n"),
              std::string::npos);
    ListOptions again;
    ASSERT_TRUE(LoadSettingFile(path, again, ui));
    EXPECT_EQ(again.Folder, "/新しい");
    // Kind was not in the first file; the rewrite added it in code page 932, and it must still
    // match the constant after decoding.
    EXPECT_EQ(again.Kind, kKindLastWrite);
}

TEST_F(SettingFileTest, WritesNothingInAutoModeOrWhereItCannot) {
    EXPECT_FALSE(WriteSettingFile(path, ListOptions{}, WriteMode::Auto));
    EXPECT_FALSE(std::filesystem::exists(path));
    std::string current = "/before.ini";
    EXPECT_FALSE(ExportSettingFile(dir.Path("missing/x.ini"), ListOptions{}, WriteMode::Normal,
                                   current, ui));
    // The current path moves only after a successful export, so a failure leaves the earlier file
    // in use.
    EXPECT_EQ(current, "/before.ini");
    // An export to a read-only file has to fail with the old bytes intact, so nothing may be
    // truncated on the way to the refusal.
    WriteWholeFile(path, "[FileType]\r\n");
    ::chmod(path.c_str(), 0444);
    EXPECT_FALSE(ExportSettingFile(path, ListOptions{}, WriteMode::Normal, current, ui));
    EXPECT_EQ(ReadWholeFile(path), "[FileType]\r\n");
    EXPECT_EQ(ui.MessageTexts(),
              std::vector<std::string>(2, "設定ファイルの書き出しに失敗しました。"));
    EXPECT_TRUE(
        ExportSettingFile(dir.Path("ok.ini"), ListOptions{}, WriteMode::Normal, current, ui));
    EXPECT_EQ(current, dir.Path("ok.ini"));
}

TEST_F(SettingFileTest, ImportMakesTheFileCurrentOrAddsTheFailureMessage) {
    std::string current;
    ListOptions untouched;
    EXPECT_FALSE(ImportSettingFile(path, untouched, current, ui));
    EXPECT_EQ(ui.messages.back().text, "設定ファイルの読み込みに失敗しました。");
    // The loader first reports the missing file itself, then the import adds its general failure
    // message, which is why that one is last.
    EXPECT_EQ(ui.messages.size(), 2u);
    EXPECT_TRUE(current.empty());
    WriteSettingFile(path, ListOptions{}, WriteMode::Normal);
    ListOptions o;
    EXPECT_TRUE(ImportSettingFile(path, o, current, ui));
    EXPECT_EQ(current, path);
}

}  // namespace
}  // namespace kelvane
