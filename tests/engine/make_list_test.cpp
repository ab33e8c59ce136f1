/*
 * Runs the making of a list from end to end on temporary folder trees and compares the written
 * file, the messages and the progress calls. MakeListCommand checks the options, collects the
 * folders, writes the rows and records the run in the histories; MakeList writes the rows for a
 * folder list it is given, and CollectSubfolders only scans. A recording user interface stands in
 * for the windows, and its hook for pending input lets a test cancel at a chosen check. The last
 * tests cover the history list and file names built from date and time symbols.
 */
#include "engine/make_list.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "engine/history.h"
#include "engine/time_symbol_file_name.h"
#include "os/directory_search.h"
#include "os/time_zone.h"
#include "support/recording_user_interface.h"
#include "support/temp_tree.h"
#include "text/calendar.h"

namespace kelvane {
namespace {

using test::ReadWholeFile;
using test::RecordingUserInterface;
using test::TempTree;

// Comes as the second message, after the one that tells the cause, when a run that had begun fails
// or is cancelled. A rejected option or a declined overwrite ends the run without it.
constexpr const char* kNotCompleted = "作業は正常に終了しませんでした。";

// Holds what one command needs. Options and folders outlive a call of Run, so a second Run on the
// same fixture sees the histories and the list name the first one left; tests that need a clean
// start make a new fixture.
struct Fixture {
    TempTree tree;
    RecordingUserInterface ui;
    std::atomic<bool> cancel{false};
    ListOptions options;
    FolderList folders;
    bool autoMode = false;
    unsigned workers = 0;

    // The list goes to a folder beside the listed one. Inside it, the list file would turn up
    // among its own rows.
    Fixture() {
        tree.Folder("in");
        tree.Folder("out");
        options.Folder = tree.Path("in");
        options.FileName = tree.Path("out/list.csv");
        options.Heads = {"ファイル名（相対パス）", "サイズ（バイト）"};
    }
    bool Run() {
        // The environment is built anew for each run, so changes to autoMode and workers between
        // two runs take effect. The clock is fixed at 2004-02-15 16:05, which keeps results that
        // depend on the time the same on any day.
        RunEnvironment env{ui, cancel, autoMode,
                           [] {
                               text::SystemTime t;
                               t.year = 2004, t.month = 2, t.day = 15, t.hour = 16, t.minute = 5;
                               return t;
                           },
                           workers};
        return MakeListCommand(options, folders, env);
    }
    // Reads this fixed path even when a test has changed options.FileName, so it can also show
    // that the usual list was left alone.
    std::string List() const { return ReadWholeFile(tree.Path("out/list.csv")); }
};

TEST(MakeListCommand, ChecksEachOptionWithItsMessage) {
    struct Case {
        // Spoils one option of an otherwise valid fixture. The lambdas capture nothing, which lets
        // them convert to a plain function pointer.
        void (*change)(ListOptions&);
        const char* message;
    } cases[] = {
        {[](ListOptions& o) { o.Folder.clear(); }, "存在するフォルダ名を入力して下さい。"},
        {[](ListOptions& o) { o.Folder += "/missing"; }, "存在するフォルダ名を入力して下さい。"},
        {[](ListOptions& o) { o.Folder = o.FileName; }, "存在するフォルダ名を入力して下さい。"},
        {[](ListOptions& o) { o.FileName.clear(); },
         "リストを出力するファイル名を指定してください。"},
        {[](ListOptions& o) { o.Heads.clear(); }, "リストに出力する項目を指定してください。"},
        {[](ListOptions& o) {
             o.Enable = true;
             o.Time = "（なし）";
         },
         "ファイルタイムによる絞り込みのための日時が適切に設定されていません。"},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.tree.File("out/list.csv", "keep");  // so that Folder = FileName names a file
        c.change(f.options);
        EXPECT_FALSE(f.Run());
        ASSERT_EQ(f.ui.messages.size(), 1u) << c.message;
        EXPECT_EQ(f.ui.messages[0].text, c.message);
        EXPECT_EQ(f.ui.messages[0].title, "ゾルテム");
        EXPECT_EQ(f.ui.messages[0].icon, MessageIcon::Error);
        // The options are checked before any window opens or the output is touched. The file
        // "keep" exists already, so the single message also shows that the overwrite question does
        // not come before these checks.
        EXPECT_EQ(std::count(f.ui.calls.begin(), f.ui.calls.end(), "OpenProgress"), 0);
        EXPECT_EQ(f.List(), "keep");
    }
}

TEST(MakeListCommand, WritesTheListAndRecordsIt) {
    Fixture f;
    f.tree.File("in/a.txt", std::string(120, 'a'));
    f.tree.File("in/b.txt", "");
    // A successful run puts its list name first and moves the former first name to
    // OutputFileName2.
    f.options.OutputFileName1 = "older";
    ASSERT_TRUE(f.Run());
    EXPECT_EQ(f.List(),
              "\"ファイル名（相対パス）\",\"サイズ（バイト）\"\r\n"
              "\"a.txt\",\"120\"\r\n"
              "\"b.txt\",\"0\"\r\n");
    EXPECT_EQ(f.ui.MessageTexts(), std::vector<std::string>{"正常に終了しました。"});
    EXPECT_EQ(f.ui.messages[0].icon, MessageIcon::None);
    EXPECT_EQ(f.options.OutputFileName1, f.tree.Path("out/list.csv"));
    EXPECT_EQ(f.options.OutputFileName2, "older");
    EXPECT_EQ(f.options.FolderHistory, std::vector<std::string>{f.tree.Path("in")});
    EXPECT_EQ(f.options.FileNameHistory, std::vector<std::string>{f.tree.Path("out/list.csv")});
    // Window and progress: disabled and opened before the walk, closed and enabled after.
    const auto& calls = f.ui.calls;
    EXPECT_EQ(calls.front(), "EnableMainWindow 0");
    EXPECT_EQ(calls[1], "OpenProgress");
    EXPECT_EQ(calls[calls.size() - 2], "CloseProgress");
    EXPECT_EQ(calls.back(), "EnableMainWindow 1");
    EXPECT_NE(std::find(calls.begin(), calls.end(),
                        "SetProgressText " + f.tree.Path("in") + "/を検索中…"),
              calls.end());
    EXPECT_EQ(f.ui.progressLabels.back(), "2個のファイルを追加");
    // The bar counts folders, not files: one folder of one is done, while the label above counts
    // the two files.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SetProgressBar 1/1"), calls.end());
}

TEST(MakeListCommand, AsksBeforeReplacingUnlessAutoOrAppending) {
    Fixture f;
    f.tree.File("in/a.txt");
    f.tree.File("out/list.csv", "old\r\n");
    // The scripted answer declines the overwrite. The run then fails with the question as its only
    // message, the old content stays and no output name is recorded.
    f.ui.answers = {MessageAnswer::Cancel};
    EXPECT_FALSE(f.Run());
    ASSERT_EQ(f.ui.messages.size(), 1u);
    EXPECT_EQ(f.ui.messages[0].text, "'" + f.tree.Path("out/list.csv") +
                                         "'\r\nこのファイルはすでに存在しています。\r\n"
                                         "上書きしてよろしいですか？");
    EXPECT_EQ(f.ui.messages[0].icon, MessageIcon::Question);
    EXPECT_EQ(f.ui.messages[0].buttons, MessageButtons::OkCancel);
    EXPECT_EQ(f.List(), "old\r\n");
    EXPECT_TRUE(f.options.OutputFileName1.empty());

    f.ui.messages.clear();
    // Appending loses nothing, so no question is asked and the new row follows the old line.
    // Without NotWriteHeader a header row would be written as well.
    f.options.Append = true;
    f.options.NotWriteHeader = true;
    EXPECT_TRUE(f.Run());
    EXPECT_EQ(f.List(), "old\r\n\"a.txt\",\"0\"\r\n");
    EXPECT_EQ(f.ui.MessageTexts(), std::vector<std::string>{"正常に終了しました。"});

    f.ui.messages.clear();
    f.options.Append = false;
    f.autoMode = true;  // no question, no success message
    EXPECT_TRUE(f.Run());
    EXPECT_EQ(f.List(), "\"a.txt\",\"0\"\r\n");
    EXPECT_TRUE(f.ui.messages.empty());
}

TEST(MakeListCommand, CancelKeepsTheRowsFinishedBeforeItAndReportsIt) {
    Fixture f;
    std::string complete;
    for (int i = 0; i < 600; ++i) {
        char name[8];
        // Three digits make the name order equal to the order of creation, so the text collected
        // in "complete" is what an uncancelled run would write. Each row takes 6 bytes, four for
        // the name and two for the line end, 3600 in all.
        std::snprintf(name, sizeof name, "f%03d", i);
        f.tree.File(std::string("in/") + name);
        complete += name + std::string("\r\n");
    }
    f.options.Heads = {"ファイル名"};
    f.options.DoubleQuate = false;
    f.options.NotWriteHeader = true;
    f.workers = 1;  // rows are finished a piece at a time, when they are written
    // ".", ".." and eleven rows: the thirteenth check sees the Cancel button.
    f.ui.onPendingInput = [&](int n) {
        if (n == 13) f.cancel = true;
    };
    EXPECT_FALSE(f.Run());
    // Rows finished before the cancel are all written, whole and in order
    // (on one thread those of the piece of work it was in); none after.
    const std::string list = f.List();
    // The list must be a prefix of the full text. With the bounds below it holds at least 11 rows,
    // or 66 bytes, but fewer than 600, and a length divisible by 6 means that no row was cut.
    EXPECT_EQ(complete.compare(0, list.size(), list), 0) << list;
    EXPECT_GE(list.size(), 11 * std::strlen("f000\r\n"));
    EXPECT_LT(list.size(), complete.size());
    EXPECT_EQ(list.size() % std::strlen("f000\r\n"), 0u);
    ASSERT_EQ(f.ui.messages.size(), 2u);
    EXPECT_EQ(f.ui.messages[0].text, "作業を中止しました。");
    EXPECT_EQ(f.ui.messages[0].title, "確認");
    EXPECT_EQ(f.ui.messages[0].icon, MessageIcon::None);
    EXPECT_EQ(f.ui.messages[1].text, kNotCompleted);
    // The label shows the count at multiples of ten.
    EXPECT_NE(
        std::find(f.ui.progressLabels.begin(), f.ui.progressLabels.end(), "10個のファイルを追加"),
        f.ui.progressLabels.end());
    // Only a completed run is recorded; a cancelled one leaves both the output names and the
    // folder history empty.
    EXPECT_TRUE(f.options.OutputFileName1.empty());
    EXPECT_TRUE(f.options.FolderHistory.empty());
}

TEST(MakeListCommand, CancelDuringTheSubfolderScanStopsItAndLeavesTheListUntouched) {
    Fixture f;
    for (const char* name : {"a", "b", "c"}) {
        f.tree.File("in/" + std::string(name) + "/x.txt");
        f.tree.Folder("in/" + std::string(name) + "/deeper");
    }
    f.tree.File("out/list.csv", "old");
    f.options.SubdirChk = 1;
    f.autoMode = true;
    // Input is let through at the start and after the base folder: the scan
    // stops before it takes a, b or c.
    f.ui.onPendingInput = [&](int n) {
        // The second check falls after the base folder has been read, so a, b and c are already in
        // the list but their "deeper" folders are not. That makes four folders with the base,
        // while the label shows three because it leaves the base out.
        if (n == 2) f.cancel = true;
    };
    EXPECT_FALSE(f.Run());
    EXPECT_EQ(f.folders.size(), 4u);
    // The scan comes before the output is opened, so a cancel during it cannot harm a list that is
    // already there.
    EXPECT_EQ(f.List(), "old");
    EXPECT_EQ(f.ui.MessageTexts(),
              (std::vector<std::string>{"作業を中止しました。", kNotCompleted}));
    EXPECT_EQ(f.ui.messages[0].title, "ゾルテム");
    EXPECT_EQ(f.ui.progressTexts.front(), "サブディレクトリを検索中・・・");
    EXPECT_EQ(f.ui.progressLabels.back(), "3個のフォルダを追加");
}

TEST(MakeListCommand, WriteAndOpenFailuresEndTheRunAsNotCompleted) {
    {
        Fixture f;
        f.tree.File("in/a.txt");
        // This Linux device opens normally but refuses each write with error 28, no space left, so
        // the failure comes from writing and not from opening. Auto mode keeps the overwrite
        // question out of the messages.
        f.options.FileName = "/dev/full";
        f.autoMode = true;
        EXPECT_FALSE(f.Run());
        ASSERT_EQ(f.ui.messages.size(), 2u);
        // A search backwards that may only match at position 0 is a test for a prefix. "Error28"
        // and the line end are 9 bytes, so a longer text must hold the system's description too.
        EXPECT_EQ(f.ui.messages[0].text.rfind("Error28\r\n", 0), 0u) << f.ui.messages[0].text;
        EXPECT_GT(f.ui.messages[0].text.size(), 9u);  // the system's text follows
        EXPECT_EQ(f.ui.messages[0].title, "Error-Kelvane");
        EXPECT_EQ(f.ui.messages[0].icon, MessageIcon::Error);
        EXPECT_EQ(f.ui.messages[1].text, kNotCompleted);
        EXPECT_TRUE(f.options.OutputFileName1.empty());
    }
    {
        Fixture f;
        // The parent folder does not exist, so opening the list fails with error 2, no such file
        // or directory.
        f.options.FileName = f.tree.Path("missing/list.csv");
        EXPECT_FALSE(f.Run());
        ASSERT_EQ(f.ui.messages.size(), 2u);
        EXPECT_EQ(f.ui.messages[0].text.rfind("Error2\r\n", 0), 0u);
        EXPECT_EQ(f.ui.messages[0].title, "Error-Kelvane");
    }
    {
        Fixture f;  // with the date/time name the open failure carries a hint
        f.options.FileName = f.tree.Path("missing/yyyy");
        f.options.UseTimeSymbol = 1;
        EXPECT_FALSE(f.Run());
        ASSERT_EQ(f.ui.messages.size(), 2u);
        const std::string& text = f.ui.messages[0].text;
        EXPECT_EQ(text.rfind("Error2\r\n", 0), 0u);
        // The hint is compared at the end of the text because the system's description between it
        // and the error number can vary. This message also has another title than the plain open
        // failure above.
        const std::string hint =
            "\r\n\r\n「日時記号を使う」の使い方を間違えている可能性があります。";
        EXPECT_EQ(text.substr(text.size() - hint.size()), hint);
        EXPECT_EQ(f.ui.messages[0].title, "ゾルテム");
        EXPECT_EQ(f.ui.messages[1].text, kNotCompleted);
    }
}

TEST(MakeListCommand, KeepListFileNameReusesTheResolvedName) {
    Fixture f;
    f.tree.File("in/a.txt");
    f.autoMode = true;
    ASSERT_TRUE(f.Run());
    // The name resolved by the first run is still in ListFileName, so the changed FileName has no
    // effect on this run. Once the flag is off, FileName is resolved again and list.csv moves to
    // the second output name.
    f.options.KeepListFileName = true;
    f.options.FileName = f.tree.Path("out/other.csv");
    ASSERT_TRUE(f.Run());
    EXPECT_EQ(f.options.ListFileName, f.tree.Path("out/list.csv"));
    f.options.KeepListFileName = false;
    ASSERT_TRUE(f.Run());
    EXPECT_EQ(f.options.ListFileName, f.tree.Path("out/other.csv"));
    EXPECT_EQ(f.options.OutputFileName2, f.tree.Path("out/list.csv"));
}

TEST(MakeList, ListsFoldersInLevelOrderWithFiltersApplied) {
    Fixture f;
    f.tree.File("in/b/b1.txt");
    f.tree.File("in/A/A1/deep.txt");
    f.tree.File("in/A/a.txt");
    f.tree.File("in/.hidden/h.txt");
    f.tree.File("in/top.TXT");
    f.tree.File("in/skip.log");
    f.tree.File("in/backup1.txt");
    f.options.SubdirChk = 1;
    f.options.Heads = {"ファイル名（相対パス）"};
    f.options.DoubleQuate = false;
    // Patterns before the bar include and those after it exclude, with semicolons between
    // alternatives. Here skip.log matches no include pattern, and backup1.txt is dropped by the
    // exclusion although *.txt matches it.
    f.options.WildCard = "*.txt;*.TXT|backup#.txt";
    f.options.ExclusionAttributes = 16 | 2;  // no folders, no hidden entries
    ASSERT_TRUE(f.Run());
    // A whole level comes before the next one, so A/A1 follows b although its path sorts before b.
    // Within a level, names are in byte order: the dot, then capitals, then small letters.
    EXPECT_EQ(f.folders,
              (FolderList{f.tree.Path("in/"), f.tree.Path("in/.hidden/"), f.tree.Path("in/A/"),
                          f.tree.Path("in/b/"), f.tree.Path("in/A/A1/")}));
    // Both include patterns match every .txt name, so each is listed twice;
    // a hidden folder is walked although its own entry is filtered.
    EXPECT_EQ(f.List(),
              "ファイル名（相対パス）\r\ntop.TXT\r\ntop.TXT\r\n.hidden/h.txt\r\n.hidden/h.txt\r\n"
              "A/a.txt\r\nA/a.txt\r\nb/b1.txt\r\nb/b1.txt\r\nA/A1/deep.txt\r\nA/A1/deep.txt\r\n");
}

TEST(MakeList, ListsLinksToFoldersButNeverEntersThem) {
    Fixture f;
    f.tree.File("in/sub/file.txt");
    f.tree.File("elsewhere/e.txt");
    // This link leads back to its own parent and the one to "/" leads to the whole system, so a
    // scan that entered either would go round or far outside the tree. All three links still get a
    // row, since no attribute is excluded.
    f.tree.Symlink("in/sub/loop", "..");
    f.tree.Symlink("in/ext", f.tree.Path("elsewhere"));
    f.tree.Symlink("in/root", "/");
    f.options.SubdirChk = 1;
    f.options.Heads = {"ファイル名（相対パス）"};
    f.options.DoubleQuate = false;
    f.options.ExclusionAttributes = 0;
    f.options.NotWriteHeader = true;
    ASSERT_TRUE(f.Run());
    EXPECT_EQ(f.folders, (FolderList{f.tree.Path("in/"), f.tree.Path("in/sub/")}));
    EXPECT_EQ(f.List(), "ext\r\nroot\r\nsub\r\nsub/file.txt\r\nsub/loop\r\n");
}

TEST(MakeList, SeparatorEscapesAndAnEmptyHeadName) {
    Fixture f;
    f.tree.File("in/a b.txt", "xy");
    f.options.Heads = {"ファイル名", "", "ファイルサイズ", "サイズ（バイト）"};
    // After the escapes are resolved the separator is three characters: a blank, a tab and a
    // backslash. The blank in "a b.txt" is only part of it, so the name needs no quotes.
    f.options.Separator = " \\t\\\\";
    f.options.DoubleQuate = false;
    ASSERT_TRUE(f.Run());
    // The empty head and ファイルサイズ give no value in this row but still take their columns. The size
    // 2 therefore stands under the fourth head, behind three separators.
    EXPECT_EQ(
        f.List(),
        "ファイル名 \t\\ \t\\ファイルサイズ \t\\サイズ（バイト）\r\na b.txt \t\\ \t\\ \t\\2\r\n");
}

TEST(MakeList, AByteOrderMarkOnlyEverStartsTheFile) {
    // The length is given because the text holds zero bytes, at which a plain literal would end.
    // It counts nine characters of two bytes each: the quoted name has seven and the line end two.
    const std::string u16Row = std::string("\"\0a\0.\0t\0x\0t\0\"\0\r\0\n\0", 18);
    // The mark is written when the output is empty at the start: a new file, a replaced one, or an
    // existing file of no length that is appended to. Any content stops it, even a file that holds
    // just the mark, which would otherwise get a second one.
    struct Case {
        const char* before;  // nullptr: no file yet
        bool append;
        ListTextEncoding encoding;
        std::string after;
    } cases[] = {
        {nullptr, false, ListTextEncoding::Utf8Bom, "\xEF\xBB\xBF\"a.txt\"\r\n"},
        {"old\r\n", false, ListTextEncoding::Utf8Bom, "\xEF\xBB\xBF\"a.txt\"\r\n"},
        {"", true, ListTextEncoding::Utf8Bom, "\xEF\xBB\xBF\"a.txt\"\r\n"},
        {nullptr, true, ListTextEncoding::Utf16LeBom, "\xFF\xFE" + u16Row},
        {"\xEF\xBB\xBFold\r\n", true, ListTextEncoding::Utf8Bom,
         "\xEF\xBB\xBFold\r\n\"a.txt\"\r\n"},
        {"\xFF\xFE", true, ListTextEncoding::Utf16LeBom, "\xFF\xFE" + u16Row},
        {"old\r\n", true, ListTextEncoding::Utf8, "old\r\n\"a.txt\"\r\n"},
        {nullptr, false, ListTextEncoding::Cp932, "\"a.txt\"\r\n"},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.tree.File("in/a.txt");
        if (c.before) f.tree.File("out/list.csv", c.before);
        f.options.Heads = {"ファイル名"};
        f.options.NotWriteHeader = true;
        f.options.Append = c.append;
        f.options.ListEncoding = c.encoding;
        // Without auto mode, the case that replaces an existing file would stop at the overwrite
        // question.
        f.autoMode = true;
        ASSERT_TRUE(f.Run());
        EXPECT_EQ(f.List(), c.after) << (c.before ? c.before : "(none)") << " " << c.append;
    }
}

TEST(MakeList, AFolderThatVanishedYieldsNoEntriesAndNoMessageButIsNamed) {
    Fixture f;
    f.tree.File("in/a.txt");
    // MakeList takes the resolved output name from ListFileName. The command fills that in from
    // FileName, so a test that calls MakeList directly has to set it.
    f.options.ListFileName = f.tree.Path("out/list.csv");
    f.options.Heads = {"ファイル名"};
    f.options.NotWriteHeader = true;
    UnreadEntries unread;
    RunEnvironment env{f.ui, f.cancel, false, {}};
    env.unread = &unread;
    // The missing folder comes first, to show that the run goes on after it. The result is still
    // 0, no message box appears and the progress bar moves on to 1/2; only the collected entries
    // tell of the loss.
    const FolderList folders{f.tree.Path("in/gone/"), f.tree.Path("in/")};
    EXPECT_EQ(MakeList(f.options, folders, env), 0);
    EXPECT_EQ(f.List(), "\"a.txt\"\r\n");
    EXPECT_TRUE(f.ui.messages.empty());
    ASSERT_EQ(unread.Count(), 1u);
    EXPECT_EQ(unread.Lines()[0], "kelvane: '" + f.tree.Path("in/gone/") +
                                     "': folder skipped, it changed during the run: No such file "
                                     "or directory");
    EXPECT_NE(std::find(f.ui.calls.begin(), f.ui.calls.end(), "SetProgressBar 1/2"),
              f.ui.calls.end());
    EXPECT_EQ(f.ui.progressLabels.front(), "0個のファイルを追加");
}

// A folder that is another one than the scan saw is not listed, and said;
// the rows of the rest are as they were.
TEST(MakeList, AFolderReplacedSinceTheScanIsSkippedAndNamed) {
    Fixture f;
    f.tree.File("in/a.txt");
    f.tree.File("in/sub/b.txt");
    f.options.ListFileName = f.tree.Path("out/list.csv");
    f.options.Heads = {"ファイル名"};
    f.options.NotWriteHeader = true;
    FolderList folders;
    // The list has to come from a real scan here. The folder put in place later has the same path,
    // so a list made of bare paths could not tell the two apart.
    ASSERT_TRUE(CollectSubfolders(f.tree.Path("in"), folders, f.ui, f.cancel, 1));
    ASSERT_EQ(folders.size(), 2u);
    // Renaming keeps the old folder in existence, so the file system cannot give its inode number
    // to the new one. After a removal the new folder could look like the same one.
    std::filesystem::rename(f.tree.Path("in/sub"), f.tree.Path("in/old"));
    f.tree.File("in/sub/planted.txt");
    UnreadEntries unread;
    RunEnvironment env{f.ui, f.cancel, false, {}};
    env.unread = &unread;
    EXPECT_EQ(MakeList(f.options, folders, env), 0);
    EXPECT_EQ(f.List(), "\"a.txt\"\r\n");
    // The lines end with a total, while Count in the test above gives the number of entries
    // without it.
    EXPECT_EQ(unread.Lines(),
              (std::vector<std::string>{
                  "kelvane: '" + f.tree.Path("in/sub/") +
                      "': folder skipped, it changed during the run: the folder was replaced "
                      "since the scan",
                  "kelvane: 1 entry could not be read; the list holds the rest (exit status 3)"}));
}

// A folder removed between the scan and its listing is named when the run
// ends, and the completion message counts it; the list is complete else.
TEST(MakeListCommand, WhatCouldNotBeReadIsNamedAndCounted) {
    struct RemovingUi : RecordingUserInterface {
        std::string when, folder;
        // The progress text serves as a signal from within the run: the folder is removed at the
        // moment the expected text is shown. The base class is called first so that the call is
        // recorded as usual.
        void SetProgressText(const std::string& text) override {
            RecordingUserInterface::SetProgressText(text);
            if (text == when) std::filesystem::remove_all(folder);
        }
    };
    Fixture f;
    f.tree.File("in/a.txt", "1");
    f.tree.File("in/sub/b.txt", "2");
    f.options.Heads = {"ファイル名"};
    f.options.NotWriteHeader = true;
    f.options.SubdirChk = 1;
    RemovingUi ui;
    ui.when = f.tree.Path("in/") + "を検索中…";  // the scan is over, no listing has begun
    ui.folder = f.tree.Path("in/sub");
    UnreadEntries unread;
    std::vector<std::string> told;
    RunEnvironment env{ui, f.cancel, false, {}};
    env.workers = 1;
    env.unread = &unread;
    // Receives the collected lines, the total among them, one call for each line. They are told
    // apart from the message boxes, where only the number of entries appears.
    env.tell = [&](const std::string& line) { told.push_back(line); };
    // Entries that could not be read do not make the run fail: it returns true, and the usual
    // completion message gets a second line with the count.
    ASSERT_TRUE(MakeListCommand(f.options, f.folders, env));
    EXPECT_EQ(f.List(), "\"a.txt\"\r\n");
    EXPECT_EQ(told, (std::vector<std::string>{
                        "kelvane: '" + f.tree.Path("in/sub/") +
                            "': folder skipped, it changed during the run: No such file or "
                            "directory",
                        "kelvane: 1 entry could not be read; the list holds the rest (exit status "
                        "3)"}));
    EXPECT_EQ(
        ui.MessageTexts(),
        std::vector<std::string>{"正常に終了しました。\r\n読み込めなかった項目が 1 個あります。"});
}

// A listing that hears the cancel gives up at once (here before a row);
// the run reports the cancel, not a failure.
TEST(MakeList, ACancelHeardByTheListingIsReportedAsACancel) {
    Fixture f;
    for (int i = 0; i < 3000; ++i) f.tree.File("in/f" + std::to_string(i));
    f.options.ListFileName = f.tree.Path("out/list.csv");
    // No name matches either pattern, so the list would be empty without a cancel too. It is the
    // result other than 0 and the message that show the cancel was heard.
    f.options.WildCard = "*.a;*.b";
    f.options.NotWriteHeader = true;
    f.cancel = true;
    RunEnvironment env{f.ui, f.cancel, false, {}};
    EXPECT_NE(MakeList(f.options, FolderList{f.tree.Path("in/")}, env), 0);
    EXPECT_EQ(f.List(), "");
    ASSERT_EQ(f.ui.messages.size(), 1u);
    EXPECT_EQ(f.ui.messages[0].text, "作業を中止しました。");
}

TEST(MakeList, AFileReplacedBetweenTwoRunsShowsItsNewValuesForAnyWorkerCount) {
    // The heads keep what they read of a file only for the run: the second
    // run of one process shows the new file, with one worker as with four.
    const std::string fixtures = KELVANE_FIXTURES;
    // Both fixture files are copied to the same name in turn. The wanted value belongs to the
    // second one, so a value kept from the first run would show up as a mismatch.
    struct Case {
        const char* name;
        const char* before;
        const char* after;
        const char* head;
        const char* want;
    } cases[] = {
        {"link.lnk", "lnk/lp3_microsoft_example.lnk", "lnk/ez_vista_migwiz_maximized.lnk",
         "ショートカットのリンク先", "D:\\Windows\\System32\\migwiz\\migwiz.exe"},
        {"prog.exe", "pe/ja_debug_prerelease.exe", "pe/en_release_1252.dll", "会社名",
         "Fixture Software Ltd."},
        {"prog.exe", "pe/ja_debug_prerelease.exe", "pe/en_release_1252.dll", "ファイルタイプ",
         "DLL"},
        {"doc.doc", "ole/poi_TestShiftJIS.doc", "ole/poi_documentProperties.doc",
         "Office文書のタイトル", "This is document title"},
    };
    for (const auto& c : cases) {
        std::string second[2];
        // Each worker count gets a tree of its own, and both runs on that tree share one
        // environment and one process.
        for (int i = 0; i < 2; ++i) {
            Fixture f;
            f.options.ListFileName = f.tree.Path("out/list.csv");
            f.options.Heads = {"ファイル名", c.head};
            f.options.NotWriteHeader = true;
            RunEnvironment env{f.ui, f.cancel, false, {}};
            env.workers = i == 0 ? 1 : 4;
            const FolderList folders{f.tree.Path("in/")};
            f.tree.Copy(fixtures + "/" + c.before, std::string("in/") + c.name);
            ASSERT_EQ(MakeList(f.options, folders, env), 0);
            const std::string first = f.List();
            f.tree.Copy(fixtures + "/" + c.after, std::string("in/") + c.name);
            ASSERT_EQ(MakeList(f.options, folders, env), 0);
            second[i] = f.List();
            // Guards the test itself: if both fixtures gave the same value, a stale one would go
            // unnoticed.
            EXPECT_NE(second[i], first) << c.head;
        }
        EXPECT_EQ(second[0], "\"" + std::string(c.name) + "\",\"" + c.want + "\"\r\n") << c.head;
        EXPECT_EQ(second[1], second[0]) << c.head;
    }
}

TEST(MakeList, AStampPastTheCountIsUnknownToTheHeadsAndTheFilter) {
    // tmpfs keeps a stamp in the year 62178; most disk file systems refuse it.
    os::InitTimeZone();
    if (access("/dev/shm", W_OK) != 0) GTEST_SKIP() << "no /dev/shm";
    const char* tmp = std::getenv("TMPDIR");
    // The value is copied because the pointer from getenv may no longer be valid after setenv.
    // Later the pointer is only compared with null, to tell a variable that was not set from an
    // empty one.
    const std::string savedTmp = tmp ? tmp : "";
    // The variable is changed only while the fixture creates its tree, which places the tree on
    // tmpfs. It is put back at once so that later tests use their usual folder.
    setenv("TMPDIR", "/dev/shm", 1);
    Fixture f;
    if (tmp)
        setenv("TMPDIR", savedTmp.c_str(), 1);
    else
        unsetenv("TMPDIR");
    f.tree.File("in/future.txt");
    f.tree.File("in/past.txt");
    // This stamp is 06:40 UTC on 17 February 2004. The list shows 15:40, so the expected rows rest
    // on a time zone nine hours ahead of UTC.
    f.tree.SetTimes("in/past.txt", 1077000000, 1077000000);
    const int64_t far = 1900000000000;
    struct timespec ts[2] = {{time_t(far), 0}, {time_t(far), 0}};
    struct stat st;
    // The stamp is read back because a file system may accept the call and yet store a different
    // time. In that case the test is skipped, as it could not show anything.
    if (utimensat(AT_FDCWD, f.tree.Path("in/future.txt").c_str(), ts, 0) != 0 ||
        stat(f.tree.Path("in/future.txt").c_str(), &st) != 0 || st.st_mtime != far)
        GTEST_SKIP() << "the file system refuses the stamp";

    f.options.ListFileName = f.tree.Path("out/list.csv");
    f.options.Heads = {"ファイル名", "更新日時", "アクセス日"};
    f.options.NotWriteHeader = true;
    f.options.DoubleQuate = false;
    RunEnvironment env{f.ui, f.cancel, false, {}};
    const FolderList folders{f.tree.Path("in/")};
    ASSERT_EQ(MakeList(f.options, folders, env), 0);
    EXPECT_EQ(f.List(),
              "future.txt,（不明）,（不明）\r\npast.txt,2004/2/17 15:40:00,2004/2/17 15:40:00\r\n");

    // Unknown compares as a stamp before 1601 does, not as a date after 2000.
    f.options.Heads = {"ファイル名"};
    f.options.Enable = true;
    f.options.Time = "2000/1/1";
    // The two ways split the files: past.txt passes only "after" and future.txt only "before",
    // although its real stamp lies far in the future.
    f.options.Way = kWayAfter;
    ASSERT_EQ(MakeList(f.options, folders, env), 0);
    EXPECT_EQ(f.List(), "past.txt\r\n");
    f.options.Way = kWayBefore;
    ASSERT_EQ(MakeList(f.options, folders, env), 0);
    EXPECT_EQ(f.List(), "future.txt\r\n");
}

// "." and "..", and entries the attributes leave out, are no rows but get a
// cancellation check each; names and times left out get none. The
// attributes are tested first: a hidden old file gets its check.
TEST(MakeList, EachFilterMakesAnEntryARowACheckOrNothing) {
    Fixture f;
    for (const char* n : {"in/a.txt", "in/old.txt", "in/x.skip", "in/.h", "in/.old"})
        f.tree.File(n, "x");
    f.tree.Folder("in/d");
    f.tree.SetTimes("in/old.txt", 946684800, 946684800);  // 2000/1/1
    f.tree.SetTimes("in/.old", 946684800, 946684800);
    f.tree.SetTimes("in/a.txt", 1077000000, 1077000000);  // 2004/2/17
    f.options.Heads = {"ファイル名"};
    f.options.NotWriteHeader = true;
    f.options.DoubleQuate = false;
    // Each file is there for one rule: x.skip falls to the name pattern, old.txt to the date, .h
    // and .old to the hidden attribute and d to the folder attribute. Only a.txt passes them all.
    f.options.WildCard = "*.*|*.skip";
    f.options.ExclusionAttributes = os::kAttrDirectory | os::kAttrHidden;
    f.options.Enable = true;
    f.options.Kind = kKindLastWrite;
    f.options.Time = "2003/1/1";
    f.options.Way = kWayAfter;
    ASSERT_TRUE(f.Run());
    EXPECT_EQ(f.List(), "a.txt\r\n");
    EXPECT_EQ(f.ui.pendingInputCount, 6);  // ".", "..", ".h", ".old", "a.txt", "d"
}

// The link counts with the length of its target text, 29 characters, and the file with 3 bytes, so
// both folder totals are 32. The total columns stay empty for entries that are not folders.
TEST(MakeList, TheFolderTotalsAddWhatTheRowsShowADanglingLinkToo) {
    Fixture f;
    f.tree.File("in/d/f", "abc");
    f.tree.Symlink("in/d/dangling", "/nonexistent/target_name_long");
    f.options.SubdirChk = 1;
    f.options.ExclusionAttributes = 0;
    f.options.Heads = {"ファイル名（相対パス）", "サイズ（バイト）",
                       "ディレクトリのサイズ（バイト）", "ディレクトリの全サイズ（バイト）"};
    f.options.NotWriteHeader = true;
    f.options.DoubleQuate = false;
    ASSERT_TRUE(f.Run());
    EXPECT_EQ(f.List(), "d,0,32,32\r\nd/dangling,29,,\r\nd/f,3,,\r\n");
}

TEST(MakeList, ASymbolicLinkIsAShortcutToItsTargetAndMarkedAsAReparsePoint) {
    Fixture f;
    f.tree.File("in/sub/file.txt", "hello");
    const std::string absolute = f.tree.Path("in/sub/file.txt");
    f.tree.Symlink("in/rel", "sub/file.txt");
    f.tree.Symlink("in/abs", absolute);
    f.tree.Symlink("in/gone", "/nonexistent/target");
    f.tree.Symlink("in/dirlink", "sub");
    // A link to a link: the expected target is "rel", the text of this link alone, and not the
    // file at the end of the chain.
    f.tree.Symlink("in/chain", "rel");
    // A real shortcut file for comparison. Its columns are read from the file's content, so the
    // window size, the working folder and the icon are filled here while they stay empty for the
    // links.
    f.tree.Copy(std::string(KELVANE_FIXTURES) + "/lnk/lp3_microsoft_example.lnk", "in/short.lnk");
    f.options.ListFileName = f.tree.Path("out/list.csv");
    f.options.Heads = {"ファイル名",
                       "ショートカットのリンク先",
                       "ショートカットの引数",
                       "ショートカットのコメント",
                       "ショートカットのショートカットキー",
                       "ショートカットの実行時の大きさ",
                       "ショートカットの作業フォルダ",
                       "ショートカットのアイコン",
                       "属性"};
    f.options.NotWriteHeader = true;
    f.options.ExclusionAttributes = 0;
    RunEnvironment env{f.ui, f.cancel, false, {}};
    const FolderList folders{f.tree.Path("in/")};
    ASSERT_EQ(MakeList(f.options, folders, env), 0);
    // The target as written, not resolved; the other six empty; the letters
    // of 属性 are those of the target (none for the link itself).
    EXPECT_EQ(f.List(),
              "\"abs\",\"" + absolute +
                  "\",\"\",\"\",\"\",\"\",\"\",\"\",\"A\"\r\n"
                  "\"chain\",\"rel\",\"\",\"\",\"\",\"\",\"\",\"\",\"A\"\r\n"
                  "\"dirlink\",\"sub\",\"\",\"\",\"\",\"\",\"\",\"\",\"D\"\r\n"
                  "\"gone\",\"/nonexistent/target\",\"\",\"\",\"\",\"\",\"\",\"\",\"A\"\r\n"
                  "\"rel\",\"sub/file.txt\",\"\",\"\",\"\",\"\",\"\",\"\",\"A\"\r\n"
                  "\"short.lnk\",\"C:\\test\\a.txt\",\"\",\"\",\"\",\"通常のウィンドウ\","
                  "\"C:\\test\",\",0\",\"A\"\r\n"
                  "\"sub\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"D\"\r\n");

    // The attribute filter on the reparse-point bit skips or keeps the links.
    f.options.Heads = {"ファイル名"};
    f.options.DoubleQuate = false;
    // The mask 1024 is the reparse-point bit, and it is set for every link here, including the one
    // to a folder and the one without a target. Thus just the shortcut file and the real folder
    // remain.
    f.options.ExclusionAttributes = 1024;
    f.options.SearchCheckedAttributes = false;
    ASSERT_EQ(MakeList(f.options, folders, env), 0);
    EXPECT_EQ(f.List(), "short.lnk\r\nsub\r\n");
    f.options.SearchCheckedAttributes = true;
    // The same mask now selects instead of excluding, so the two lists together hold each of the
    // seven entries once.
    ASSERT_EQ(MakeList(f.options, folders, env), 0);
    EXPECT_EQ(f.List(), "abs\r\nchain\r\ndirlink\r\ngone\r\nrel\r\n");
}

TEST(CollectSubfolders, ManyThreadsGiveTheOrderAndCallsOfOne) {
    TempTree t;
    // Three levels, wide enough for several batches of four threads.
    for (int a = 0; a < 7; ++a)
        for (int b = 0; b < 6; ++b)
            t.Folder("d" + std::to_string(a) + "/e" + std::to_string(b) + "/f");
    t.File("d3/file");
    t.Symlink("d2/e1/up", "..");  // an ancestor: not entered
    FolderList one, many;
    RecordingUserInterface uiOne, uiMany;
    std::atomic<bool> cancel{false};
    ASSERT_TRUE(CollectSubfolders(t.Root(), one, uiOne, cancel, 1));
    ASSERT_TRUE(CollectSubfolders(t.Root(), many, uiMany, cancel, 4));
    // The sum is the base, 7 folders d, 42 folders e and 42 folders f, 92 in all. Index 0 is the
    // base and 1 to 7 are the first level, so index 8 is the first folder of the second. The label
    // says 91 because the base is not counted.
    EXPECT_EQ(one.size(), 1u + 7 + 42 + 42);
    EXPECT_EQ(many, one);
    // The recorded calls must match in order as well, so neither progress nor checks for input may
    // depend on which thread finishes first.
    EXPECT_EQ(uiMany.calls, uiOne.calls);
    EXPECT_EQ(one[1], t.Path("d0/"));
    EXPECT_EQ(one[8], t.Path("d0/e0/"));
    EXPECT_EQ(one.back(), t.Path("d6/e5/f/"));
    EXPECT_EQ(uiOne.progressLabels.back(), "91個のフォルダを追加");
}

TEST(CollectSubfolders, ALinkMazeAddsEachFolderOnce) {
    // Six folders, each holding links to the other five (and to itself).
    TempTree t;
    const std::vector<std::string> names{"m0", "m1", "m2", "m3", "m4", "m5"};
    // Following the links would give endless paths such as m0/to-m1/to-m2. Since links are not
    // entered, only the base and the six real folders are found, with one worker as with four.
    for (const auto& a : names) t.Folder(a);
    for (const auto& a : names)
        for (const auto& b : names) t.Symlink(a + "/to-" + b, "../" + b);
    for (unsigned workers : {1u, 4u}) {
        FolderList folders;
        RecordingUserInterface ui;
        std::atomic<bool> cancel{false};
        ASSERT_TRUE(CollectSubfolders(t.Root(), folders, ui, cancel, workers));
        EXPECT_EQ(folders.size(), 7u) << workers;
        EXPECT_EQ(ui.progressLabels.back(), "6個のフォルダを追加");
    }
}

TEST(CollectSubfolders, ProcEnds) {
    // /proc holds links to / in every process (root, cwd) and folders that
    // vanish while they are read; the scan must end on its own. Cancel only
    // comes from the watchdog, so that a scan that does not end fails here.
    if (!std::filesystem::is_directory("/proc/self/task")) GTEST_SKIP() << "no /proc";
    FolderList folders;
    RecordingUserInterface ui;
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    // Polls every 20 milliseconds and gives up after 120 seconds. If the scan is done by then it
    // stores false in cancel, otherwise true, which stops the scan and makes the check on cancel
    // fail.
    std::thread watchdog([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!done && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        cancel = !done.load();
    });
    auto scanned = CollectSubfolders("/proc", folders, ui, cancel, 4);
    // Setting the flag and joining must come before any check that could leave the test:
    // destroying a thread that was not joined ends the program. After the join the value of cancel
    // is final.
    done = true;
    watchdog.join();
    // The text after the check is evaluated only on failure, so the error is not read from a scan
    // that succeeded.
    EXPECT_TRUE(scanned) << scanned.error().description;
    EXPECT_FALSE(cancel.load()) << folders.size() << " folders before the watchdog";
    EXPECT_GT(folders.size(), 10u);
    // /proc/self is a link to the folder of the running process, so a path below it would mean
    // that a link was entered.
    for (const auto& folder : folders)
        EXPECT_NE(folder.rfind("/proc/self/"), 0u) << folder;  // a link
}

TEST(AddToHistory, KeepsTenNewestFirstWithoutRepeats) {
    std::vector<std::string> list;
    AddToHistory(list, "");
    EXPECT_TRUE(list.empty());
    // Twelve values go into a list of at most ten, so 0 and 1 drop off the end: 11 is in front and
    // 2 is last.
    for (int i = 0; i < 12; ++i) AddToHistory(list, std::to_string(i));
    ASSERT_EQ(list.size(), 10u);
    EXPECT_EQ(list.front(), "11");
    EXPECT_EQ(list.back(), "2");
    // A value already in the list moves to the front instead of being added, so nothing is pushed
    // out. Adding it once more changes nothing, and 11 stays second.
    AddToHistory(list, "5");
    EXPECT_EQ(list.size(), 10u);
    EXPECT_EQ(list[0], "5");
    EXPECT_EQ(std::count(list.begin(), list.end(), "5"), 1);
    AddToHistory(list, "5");
    EXPECT_EQ(list[1], "11");
    AddToHistory(list, "A");
    AddToHistory(list, "a");  // case counts
    EXPECT_EQ(list[1], "A");
}

TEST(TimeSymbolFileName, FormatsTheLastComponentOnly) {
    text::SystemTime t;
    t.year = 2004, t.month = 2, t.day = 15, t.hour = 16, t.minute = 5, t.dayOfWeek = 0;
    EXPECT_EQ(TimeSymbolFileName("/lists/yyyymmdd", t), "/lists/20040215");
    // The folder name holds dd, a day symbol, and must stay as it is; only the part after the last
    // slash is formatted. In that part nn gives the minutes, so hhnn becomes 1605.
    EXPECT_EQ(TimeSymbolFileName("/my.dd/yyyy-mm-dd_hhnn", t), "/my.dd/2004-02-15_1605");
    // Quoted text is copied without its quotes, which keeps letters such as the s in "list_" from
    // being read as symbols.
    EXPECT_EQ(TimeSymbolFileName("\"list_\"yyyymmdd\".csv\"", t), "list_20040215.csv");
    EXPECT_EQ(TimeSymbolFileName("", t), "");
}

TEST(TimeSymbolFileName, TheFolderEndsAtTheLastSlashOutsideQuotesAndAmPmSymbols) {
    text::SystemTime t;
    t.year = 2004, t.month = 2, t.day = 15, t.hour = 16, t.minute = 5, t.dayOfWeek = 0;
    // patternStart is the index at which the folder ends and the formatted part begins, so "/out/"
    // gives 5 and a name without a folder gives 0. An AM/PM or A/P symbol also switches the hour
    // to twelve-hour form: 16 becomes 04.
    const struct {
        const char* fileName;
        std::size_t patternStart;
        const char* resolved;
    } cases[] = {
        {"/out/\"list_\"hh AM/PM\".csv\"", 5, "/out/list_04 PM.csv"},
        {"/out/\"list_\"hh am/pm\".csv\"", 5, "/out/list_04 pm.csv"},
        {"/out/\"list_\"hhA/P\".csv\"", 5, "/out/list_04P.csv"},
        {"/a/b/\"list_\"hha/p", 5, "/a/b/list_04p"},
        {"\"list_\"hh AM/PM", 0, "list_04 PM"},
        // A "/" in quotes is the user's own text: the folder is /out/.
        {"/out/\"a/b\"yyyy", 5, "/out/a/b2004"},
        // Only the four spellings are symbols; Am/Pm is a folder and a name.
        {"/x/Am/Pm", 6, "/x/Am/P2"},  // m: the month
        // A folder ending in "a" before a name beginning with "p": quote the p.
        {"/data/\"p\"yyyy", 6, "/data/p2004"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TimeSymbolPatternStart(c.fileName), c.patternStart) << c.fileName;
        EXPECT_EQ(TimeSymbolFileName(c.fileName, t), c.resolved) << c.fileName;
    }
}

}  // namespace
}  // namespace kelvane
