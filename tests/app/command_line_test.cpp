/*
 * Checks how arguments are split, recognised, warned about and carried out, which exit status
 * follows, and what the console interface writes. The command line cases hand tokens to free
 * functions and read the result from an AppState, from the warnings caught by its warn hook and
 * from a RecordingUserInterface. The console cases write into a memory stream, whose buffer is
 * current only after a flush or close and must be freed by the test. Progress timing runs on a
 * clock moved by hand, so no case has to sleep.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "app/console_user_interface.h"
#include "app/startup.h"
#include "support/recording_user_interface.h"

namespace kelvane {
namespace {

using Tokens = std::vector<std::string>;

TEST(ReadCommandLine, TakesTenTokensAndCutsTheRest) {
    // The count of 13 includes the program name, which is skipped: arguments one to ten become
    // tokens, and the eleventh and twelfth land in cut, even though the last is a real switch.
    const char* argv[] = {"kelvane", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "/a"};
    auto line = ReadCommandLine(13, argv);
    ASSERT_EQ(line.tokens.size(), 10u);
    EXPECT_EQ(line.tokens.back(), "10");
    EXPECT_EQ(line.cut, (Tokens{"11", "/a"}));
    // An argument with spaces and quotes stays one token, with its quotes untouched.
    const char* spaced[] = {"kelvane", "/folder", "a \"b\" c"};
    EXPECT_EQ(ReadCommandLine(3, spaced).tokens, (Tokens{"/folder", "a \"b\" c"}));
    EXPECT_TRUE(ReadCommandLine(3, spaced).cut.empty());
}

// The search steps over the value of a switch, so "--help" after /w is a pattern and "-h" after
// /folder a path. The first inquiry found wins: in the longest case /f takes "data", then
// --version comes before --help. Case does not matter, but the prefix does, since -h asks for help
// while /h is an ordinary switch.
TEST(FindInquiry, HelpAndVersionAreSwitchesButNoValues) {
    const struct {
        Tokens tokens;
        Inquiry expected;
    } cases[] = {
        {{"--help"}, Inquiry::Help},
        {{"-h"}, Inquiry::Help},
        {{"/?"}, Inquiry::Help},
        {{"--HELP"}, Inquiry::Help},
        {{"--version"}, Inquiry::Version},
        {{"--heads"}, Inquiry::Heads},
        {{"/f", "data", "--version", "--help"}, Inquiry::Version},
        {{"/w", "--help"}, Inquiry::None},  // the wildcard text
        {{"/h"}, Inquiry::None},            // no header row
        {{"/folder", "-h"}, Inquiry::None},
        {{}, Inquiry::None},
    };
    for (const auto& c : cases) EXPECT_EQ(FindInquiry(c.tokens), c.expected) << c.tokens.size();
    // Pins the version text, so a new version number has to be entered here too.
    EXPECT_EQ(VersionText(), "kelvane 0.60.0");
}

TEST(UsageText, NamesEverySwitchInBothLanguages) {
    const char* names[] = {"/a, /auto",
                           "/a-, /auto-",
                           "/t",
                           "/t-",
                           "/f, /folder",
                           "/b, /subfolder",
                           "/b-",
                           "/l, /list",
                           "/w, /wildcard",
                           "/d, /delimiter",
                           "/r, /attr",
                           "/s, /setting",
                           "/m, /make",
                           "/o, /tool",
                           "/ff",
                           "/ff-",
                           "/p, /append",
                           "/p-, /append-",
                           "/h",
                           "/h-",
                           "/e, /encoding",
                           "/c, /heads",
                           "--help, -h, /?",
                           "--version",
                           "--heads"};
    for (bool japanese : {false, true}) {
        const std::string text = UsageText(japanese);
        for (const char* name : names) EXPECT_NE(text.find(name), std::string::npos) << name;
        // Compares found with wanted, so the Japanese heading must be there in the Japanese text
        // and absent from the English one.
        EXPECT_EQ(text.find("使い方") != std::string::npos, japanese);
        EXPECT_NE(text.find(japanese ? "終了コード" : "Exit status"), std::string::npos);
    }
}

TEST(IgnoredTokenWarnings, OneLineForEachIgnoredArgumentAndACutAutoIsSaid) {
    CommandLine line;
    // Here /f takes "x" and /w takes "/auto", so neither value is reported. That leaves "data",
    // the empty token, and /l, which stands last with no value to take. Both cut arguments get a
    // line each, spelled as typed, and the cut /AUTO adds the closing line about the whole run.
    line.tokens = {"data", "/f", "x", "/w", "/auto", "", "/l"};
    line.cut = {"/b", "/AUTO"};
    EXPECT_EQ(IgnoredTokenWarnings(line),
              (Tokens{
                  "kelvane: warning: \"data\" is no switch; ignored",
                  "kelvane: warning: \"\" is no switch; ignored",
                  "kelvane: warning: \"/l\" needs a value after it; ignored",
                  "kelvane: warning: \"/b\" comes after the tenth argument; ignored",
                  "kelvane: warning: \"/AUTO\" comes after the tenth argument; ignored",
                  "kelvane: /auto was ignored with the arguments after the tenth, so this run did "
                  "nothing (exit status 2); put the options into a setting file (/s)",
              }));
    EXPECT_TRUE(AutoWasCut(line));
    // The answer comes from the cut "/AUTO"; the "/auto" among the tokens is only the value of /w.
    EXPECT_TRUE(AsksForUnattendedRun(line));

    // An empty path names nothing: reported, and the setting stays.
    AppState s;
    s.currentFolder = "/home/user";
    s.options.Folder = "/data";
    s.options.FileName = "/out.csv";
    std::string loaded;
    // The hook notes the path it is given, so an empty loaded afterwards shows that /s with an
    // empty value loaded no file.
    s.loadSettingFile = [&](AppState&, const std::string& p) {
        loaded = p;
        return true;
    };
    test::RecordingUserInterface ui;
    const Tokens empties = {"/folder", "", "/L", "", "/s", "", "/w", ""};
    CarryOutTokens(s, ui, empties);
    EXPECT_EQ(s.options.Folder, "/data");
    EXPECT_EQ(s.options.FileName, "/out.csv");
    EXPECT_EQ(loaded, "");
    EXPECT_EQ(s.options.WildCard, "");  // an empty pattern is a pattern
    // Four switches have empty values but only three are reported, because /w accepts an empty
    // pattern.
    EXPECT_EQ(IgnoredTokenWarnings(empties),
              (Tokens{
                  "kelvane: warning: \"/folder\" has an empty value; the setting stays as it was",
                  "kelvane: warning: \"/L\" has an empty value; the setting stays as it was",
                  "kelvane: warning: \"/s\" has an empty value; the setting stays as it was",
              }));

    // Under a Japanese locale the program's own warnings are Japanese too.
    EXPECT_EQ(IgnoredTokenWarnings(line, MessageLanguage::Japanese),
              (Tokens{
                  "kelvane: 警告: \"data\" はスイッチではないので無視します",
                  "kelvane: 警告: \"\" はスイッチではないので無視します",
                  "kelvane: 警告: \"/l\" の後に値がないので無視します",
                  "kelvane: 警告: \"/b\" は 11 個目以降の引数なので無視します",
                  "kelvane: 警告: \"/AUTO\" は 11 個目以降の引数なので無視します",
                  "kelvane: /auto は 11 "
                  "個目以降の引数にあったので無視しました。この実行は何もしていません"
                  "（終了コード 2）。オプションは設定ファイル（/s）に入れてください",
              }));
    EXPECT_EQ(IgnoredTokenWarnings(empties, MessageLanguage::Japanese)[0],
              "kelvane: 警告: \"/folder\" の値が空なので、設定は変わりません");

    // "/auto" as the value of /w asks for nothing.
    EXPECT_FALSE(AsksForUnattendedRun(Tokens{"/w", "/auto"}));
    EXPECT_TRUE(AsksForUnattendedRun(Tokens{"/f", "x", "/a"}));
    // /w takes "/b" as its value, so every token is used and there is nothing to warn about.
    EXPECT_TRUE(IgnoredTokenWarnings(Tokens{"/f", "x", "/a", "/w", "/b"}).empty());
}

TEST(CarryOutCommandLine, ACutAutoWarnsEndsAndGivesExitStatusTwo) {
    AppState s;
    InitAppState(s, "kelvane");
    std::vector<std::string> warned;
    s.warn = [&](const std::string& line) { warned.push_back(line); };
    test::RecordingUserInterface ui;
    CommandLine line;
    // Exactly ten tokens, which pushes /auto into cut. They are valid switches with values, so if
    // the line were carried out, Folder would change.
    line.tokens = {"/b", "/p", "/h", "/t", "/w", "*.txt", "/folder", "/nowhere", "/list", "x"};
    line.cut = {"/auto"};
    EXPECT_TRUE(CarryOutCommandLine(s, ui, line));  // the job meant to end
    EXPECT_EQ(s.makeListRuns, 0);
    EXPECT_FALSE(s.AutoMode);
    EXPECT_EQ(s.options.Folder, "");  // nothing of it is carried out
    // One warning for the cut argument and one for the run as a whole. They go through the warn
    // hook, not through a message box that somebody would have to answer.
    EXPECT_EQ(warned.size(), 2u);
    EXPECT_EQ(ExitStatus(s), 2);
    EXPECT_TRUE(ui.messages.empty());
}

// A token counts as a mistyped switch when it has a switch's shape but is not known. "/a-b9" shows
// that hyphens and digits still fit that shape, while a second slash or a dot, as in "/home/x" and
// "/x.csv", makes it a path. An unknown switch takes no value, so the "x" after "/folderr" is
// looked at by itself. "/nothing" and "-d" are skipped as the values of /w and /f.
TEST(MistypedSwitches, TokensThatLookLikeSwitchesButAreNone) {
    const struct {
        Tokens tokens;
        Tokens mistyped;
    } cases[] = {
        {{"/folderr", "x", "--helpp", "-v", "/a-b9"}, {"/folderr", "--helpp", "-v", "/a-b9"}},
        // Paths, values and real switches are none; a lone "/" or "-" neither.
        {{"/home/x", "/", "-", "./a", "/x.csv", "/w", "/nothing", "/f", "-d"}, {}},
        {{"data", "/B", "/AUTO"}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MistypedSwitches(c.tokens), c.mistyped) << testing::PrintToString(c.tokens);
}

// With /auto a mistyped switch makes the run do nothing, as a cut /auto
// does; without /auto it stays a warning and the rest is carried out.
TEST(CarryOutCommandLine, AMistypedSwitchWithAutoDoesNothingAndGivesExitStatusTwo) {
    for (const bool withAuto : {true, false}) {
        SCOPED_TRACE(withAuto);
        AppState s;
        InitAppState(s, "kelvane");
        std::vector<std::string> warned;
        s.warn = [&](const std::string& line) { warned.push_back(line); };
        test::RecordingUserInterface ui;
        // "/home/x" gets a warning like the two mistyped switches, but as a path it is no reason
        // to refuse the run, so the closing message below leaves it out.
        Tokens tokens = {"/folder", "/nowhere", "/subfolderr", "--helpp", "/home/x"};
        if (withAuto) tokens.push_back("/a");
        EXPECT_EQ(RefusesCommandLine(tokens), withAuto);
        EXPECT_EQ(CarryOutCommandLine(s, ui, tokens), withAuto);
        Tokens expected = {"kelvane: warning: \"/subfolderr\" is no switch; ignored",
                           "kelvane: warning: \"--helpp\" is no switch; ignored",
                           "kelvane: warning: \"/home/x\" is no switch; ignored"};
        if (withAuto)
            expected.push_back(
                "kelvane: \"/subfolderr\", \"--helpp\" are no switches, so this unattended "
                "run did nothing: no list, no tool, no setting stored (exit status 2)");
        EXPECT_EQ(warned, expected);
        EXPECT_EQ(s.makeListRuns, 0);
        // The same tokens either change nothing and give status 2, or set the folder and give
        // status 0. An ignored token alone is no failure.
        EXPECT_EQ(s.options.Folder, withAuto ? "" : "/nowhere");
        EXPECT_EQ(ExitStatus(s), withAuto ? 2 : 0);
        EXPECT_TRUE(ui.messages.empty());
    }
    // The last line is the one about the whole run; the usual warning for "/foo" comes before it.
    EXPECT_EQ(IgnoredTokenWarnings(Tokens{"/foo", "/a"}, MessageLanguage::Japanese).back(),
              "kelvane: \"/foo\" はスイッチではないので、この自動モードの実行は何もしていません"
              "（リストもツールも設定の保存もなし、終了コード 2）");
}

// A failure outweighs entries that could not be read, and a refused
// command line outweighs everything (it did nothing).
TEST(ExitStatus, RefusedThenFailedThenIncompleteThenDone) {
    // The status is a code and not a count: 4 unread entries alone give 3, with one failure added
    // they give 1, and with a refusal 2.
    const struct {
        bool refused;
        int failures;
        std::size_t unread;
        int status;
    } cases[] = {
        {false, 0, 0, 0}, {false, 0, 4, 3}, {false, 1, 4, 1}, {true, 0, 4, 2}, {true, 1, 0, 2},
    };
    for (const auto& c : cases) {
        AppState s;
        s.commandLineRefused = c.refused;
        s.switchFailures = c.failures;
        s.unreadEntries = c.unread;
        EXPECT_EQ(ExitStatus(s), c.status) << c.refused << c.failures << c.unread;
    }
}

TEST(CarryOutTokens, SetsTheOptionsOfEverySwitch) {
    AppState s;
    s.exeFolder = "/usr/bin";
    s.currentFolder = "/home/user/work";
    test::RecordingUserInterface ui;
    std::string tool;
    std::string setting;
    s.runTool = [&](AppState&, const std::string& v) { tool = v; };
    s.loadSettingFile = [&](AppState&, const std::string& p) {
        setting = p;
        return true;
    };
    // Switches match in any case, while values keep theirs. Relative paths are joined to
    // currentFolder, not exeFolder: "Data" becomes /home/user/work/Data, and "./set.ini" also
    // loses its "./". The delimiter is the two characters backslash and t, stored as written.
    CarryOutTokens(s, ui, {"/AUTO", "/T",      "/Folder", "Data",   "/b", "/list",    "/tmp/x.csv",
                           "/w",    "*.TXT|a", "/d",      "\\t",    "/r", "34",       "/ff",
                           "/P",    "/h",      "/o",      "Editor", "/s", "./set.ini"});
    EXPECT_TRUE(s.AutoMode);
    EXPECT_EQ(s.options.UseTimeSymbol, 1);
    EXPECT_EQ(s.options.Folder, "/home/user/work/Data");
    EXPECT_EQ(s.options.SubdirChk, 1);
    EXPECT_EQ(s.options.FileName, "/tmp/x.csv");
    EXPECT_EQ(s.options.WildCard, "*.TXT|a");
    EXPECT_EQ(s.options.Separator, "\\t");
    EXPECT_EQ(s.options.SeparaterChar, 0);  // the delimiter switch is not stored
    EXPECT_EQ(s.options.ExclusionAttributes, 34);
    EXPECT_TRUE(s.options.KeepListFileName);
    EXPECT_TRUE(s.options.Append);
    EXPECT_TRUE(s.options.NotWriteHeader);
    EXPECT_EQ(tool, "Editor");
    EXPECT_EQ(setting, "/home/user/work/set.ini");
    EXPECT_EQ(s.CurrentSettingFile, "/home/user/work/set.ini");
    EXPECT_TRUE(ui.messages.empty());
    // The caption is set more than once. This one follows /w, before a setting file is loaded, so
    // it shows the pattern alone.
    EXPECT_NE(std::find(ui.calls.begin(), ui.calls.end(), "SetCaption ゾルテム - *.TXT|a"),
              ui.calls.end());
    EXPECT_EQ(ui.calls.back(), "OptionsChanged");
    // After /s the caption names the setting file ahead of the pattern. OptionsChanged follows as
    // the last call, once the options have their final values.
    EXPECT_EQ(ui.calls[ui.calls.size() - 2], "SetCaption ゾルテム - set.ini - *.TXT|a");

    // Runs on the same state, so that the "-" forms have options to switch off, and the bad /r and
    // the final /f have earlier values that must survive.
    CarryOutTokens(s, ui,
                   {"/a-", "/t-", "/subfolder-", "/ff-", "/append-", "/h-", "/r", "x1", "/f"});
    EXPECT_FALSE(s.AutoMode);
    EXPECT_EQ(s.options.UseTimeSymbol, 0);
    EXPECT_EQ(s.options.SubdirChk, 0);
    EXPECT_FALSE(s.options.KeepListFileName);
    EXPECT_FALSE(s.options.Append);
    EXPECT_FALSE(s.options.NotWriteHeader);
    EXPECT_EQ(s.options.ExclusionAttributes, 34);         // not a number: unchanged
    EXPECT_EQ(s.options.Folder, "/home/user/work/Data");  // a final switch without value
}

TEST(CarryOutTokens, AValueIsTakenAsWrittenAndBarePathsAreIgnored) {
    AppState s;
    s.currentFolder = "/home/user";
    test::RecordingUserInterface ui;
    // /w takes "/a" as its pattern, so AutoMode stays off. "/somewhere" is no switch and sets no
    // folder, and the empty value of /f leaves Folder alone.
    CarryOutTokens(s, ui, {"/w", "/a", "/somewhere", "/f", ""});
    EXPECT_EQ(s.options.WildCard, "/a");
    EXPECT_FALSE(s.AutoMode);
    EXPECT_EQ(s.options.Folder, "");

    // This state has no loadSettingFile hook, so the load fails. CurrentSettingFile is filled only
    // after a successful load and therefore stays empty.
    CarryOutTokens(s, ui, {"/s", "missing.ini"});  // no setting file can be loaded
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "設定ファイルの読み込みに失敗しました。");
    EXPECT_EQ(ui.messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(s.CurrentSettingFile, "");
}

TEST(CarryOutCommandLine, AutoModeRunsOnceMoreAndCountsFailures) {
    AppState s;
    InitAppState(s, "kelvane");
    test::RecordingUserInterface ui;
    EXPECT_FALSE(CarryOutCommandLine(s, ui, {}));
    EXPECT_EQ(s.makeListRuns, 0);
    EXPECT_EQ(ExitStatus(s), 0);
    // /make and the final run both find no folder.
    EXPECT_TRUE(CarryOutCommandLine(s, ui, Tokens{"/m", "/a"}));
    // /m makes a list at once, and /a makes another after all tokens are done. Both fail, yet the
    // exit status is 1, because failures are not added up in it.
    EXPECT_EQ(s.makeListRuns, 2);
    EXPECT_EQ(s.makeListFailures, 2);
    EXPECT_EQ(ExitStatus(s), 1);
    // KeepListFileName does not outlast the command line: it is false afterwards although no /ff-
    // was given. The /a- is needed because AutoMode is still on from the call before.
    s.options.KeepListFileName = true;
    EXPECT_FALSE(CarryOutCommandLine(s, ui, Tokens{"/a-"}));
    EXPECT_FALSE(s.options.KeepListFileName);
}

// The window closed during the first list: nothing after it is carried out,
// so no later make empties its list file and no option changes behind it.
TEST(CarryOutCommandLine, AWindowClosedDuringARunEndsTheCommandLine) {
    // Plays a user who closes the window while a message is up: the quit request is raised inside
    // ShowMessage, before the run gets its answer.
    struct ClosingUserInterface : test::RecordingUserInterface {
        AppState* state = nullptr;
        MessageAnswer ShowMessage(const std::string& text, const std::string& title,
                                  MessageIcon icon, MessageButtons buttons) override {
            state->QuitRequested = true;
            return RecordingUserInterface::ShowMessage(text, title, icon, buttons);
        }
    };
    AppState s;
    InitAppState(s, "kelvane");
    ClosingUserInterface ui;
    ui.state = &s;
    // Kept for the comparison below, because InitAppState may already have set a folder.
    const std::string folder = s.options.Folder;
    // The first /m fails and shows a message, which raises the quit request. The /f, the second /m
    // and the /a are then skipped, leaving one run, the old folder and AutoMode off. The result is
    // still true, since the program is to end.
    EXPECT_TRUE(CarryOutCommandLine(s, ui, Tokens{"/m", "/f", "/tmp", "/m", "/a"}));
    EXPECT_EQ(s.makeListRuns, 1);
    EXPECT_EQ(s.options.Folder, folder);
    EXPECT_FALSE(s.AutoMode);
}

TEST(ConsoleUserInterface, WritesTitleAndTextAndAnswersCancelWithoutATerminal) {
    char* buf = nullptr;
    std::size_t len = 0;
    std::FILE* err = open_memstream(&buf, &len);
    ConsoleUserInterface ui(err, stdin, false);
    // A message with OK alone leaves nothing to choose, so it answers Ok even without a terminal.
    EXPECT_EQ(ui.ShowMessage("line1\r\nline2", "ゾルテム", MessageIcon::Error, MessageButtons::Ok),
              MessageAnswer::Ok);
    EXPECT_EQ(
        ui.ShowMessage("上書き？", "ゾルテム", MessageIcon::Question, MessageButtons::OkCancel),
        MessageAnswer::Cancel);
    // Gives an empty string and not the default text; the expected output below has no trace of
    // the prompt either.
    EXPECT_EQ(ui.InputBox("prompt", "title", "default"), "");
    // A question nobody could answer says how it was taken, in the locale's language.
    ui.SetLanguage(MessageLanguage::Japanese);
    EXPECT_EQ(
        ui.ShowMessage("上書き？", "ゾルテム", MessageIcon::Question, MessageButtons::OkCancel),
        MessageAnswer::Cancel);
    // Closing completes buf and len, so it has to come before they are read. The interface must
    // not write after this.
    std::fclose(err);
    // CR LF in a message comes out as LF. The two questions differ in the note after them, which
    // follows the language set in between.
    EXPECT_EQ(std::string(buf, len),
              "ゾルテム: line1\nline2\nゾルテム: 上書き？\n"
              "kelvane: no terminal to answer on; taken as no\n"
              "ゾルテム: 上書き？\nkelvane: 答える端末がないので「いいえ」としました\n");
    free(buf);
}

TEST(ConsoleUserInterface, AsksYesOrNoOnATerminal) {
    char* out = nullptr;
    std::size_t len = 0;
    std::FILE* err = open_memstream(&out, &len);
    // Three questions use these lines up: the first rejects "maybe", asks again and takes "y", the
    // second takes "n", and the third meets the end of input. That makes four prompts in the
    // expected output.
    char answers[] = "maybe\ny\nn\n";
    // One less than the array size, so that the terminating NUL is not read as input.
    std::FILE* in = fmemopen(answers, sizeof answers - 1, "r");
    ConsoleUserInterface ui(err, in, true);
    EXPECT_EQ(ui.ShowMessage("q", "t", MessageIcon::Question, MessageButtons::OkCancel),
              MessageAnswer::Ok);
    EXPECT_EQ(ui.ShowMessage("q", "t", MessageIcon::Question, MessageButtons::OkCancel),
              MessageAnswer::Cancel);
    EXPECT_EQ(ui.ShowMessage("q", "t", MessageIcon::Question, MessageButtons::OkCancel),
              MessageAnswer::Cancel);  // end of input
    std::fclose(in);
    std::fclose(err);
    EXPECT_EQ(std::string(out, len),
              "t: q [y/n] t: q [y/n] t: q [y/n] t: q [y/n] \nkelvane: no answer; taken as no\n");
    free(out);
}

}  // namespace
}  // namespace kelvane

namespace kelvane {
namespace {

// A clock the test moves by hand.
struct FakeClock {
    std::chrono::steady_clock::time_point t{};
    ConsoleUserInterface::Clock Fn() {
        // The function returned keeps a pointer to this object, so the clock must outlive the
        // interface that uses it and must not be moved.
        return [this] { return t; };
    }
};

TEST(ConsoleUserInterface, ProgressLineIsRateLimitedAndErased) {
    using namespace std::chrono_literals;
    char* buf = nullptr;
    std::size_t len = 0;
    std::FILE* err = open_memstream(&buf, &len);
    FakeClock clock;
    ConsoleUserInterface ui(
        err, nullptr, false, ProgressLine::Shown, [] { return 80; }, clock.Fn());
    // Flushes first, because buf and len are brought up to date only then. Both are captured by
    // reference, so the helper also works for the second stream below.
    auto written = [&] {
        std::fflush(err);
        return std::string(buf, len);
    };
    ui.OpenProgress();
    ui.SetProgressText("/data/を検索中…");
    ui.SetProgressLabel("10個のファイルを追加");
    EXPECT_EQ(written(), "");  // a short run shows nothing
    clock.t += 300ms;
    // 3 * 1024 * 1024 / 2 is 1572864 bytes, shown as 1.5 MiB.
    ui.SetProgressBytes(3 * 1024 * 1024 / 2);
    ui.ProcessPendingInput();
    // The carriage return goes back to the start of the line, and the escape sequence clears what
    // is right of the new text, so a shorter line leaves no remains of a longer one.
    EXPECT_EQ(written(), "\r10個のファイルを追加  1.5 MiB  /data/を検索中…\x1b[K");
    clock.t += 50ms;
    ui.SetProgressLabel("20個のファイルを追加");
    EXPECT_EQ(written().size(), len);  // not again within a tenth of a second
    const std::size_t before = len;
    // 50 ms and 60 ms make 110 ms since the last drawing, so WhileWaiting may draw again and
    // brings out the label that was held back.
    clock.t += 60ms;
    ui.WhileWaiting();
    EXPECT_GT(written().size(), before);
    ui.ShowMessage("作業を中止しました。", "確認", MessageIcon::None, MessageButtons::Ok);
    ui.CloseProgress();
    // The message first erases the progress line, so that it starts in an empty line.
    // CloseProgress then adds nothing, as no progress line is left to erase.
    EXPECT_EQ(written().substr(before),
              "\r20個のファイルを追加  1.5 MiB  /data/を検索中…\x1b[K\r\x1b[K"
              "確認: 作業を中止しました。\n");
    std::fclose(err);
    free(buf);

    // Hidden (stderr is no terminal): nothing but the messages.
    err = open_memstream(&buf, &len);
    ConsoleUserInterface quiet(err, nullptr, false, ProgressLine::Hidden, {}, clock.Fn());
    quiet.OpenProgress();
    // A full second is past the opening delay, so the silence comes from Hidden and not from a run
    // that is too short.
    clock.t += 1s;
    quiet.SetProgressLabel("1個のファイルを追加");
    quiet.CloseProgress();
    EXPECT_EQ(written(), "");
    std::fclose(err);
    free(buf);
}

// Japanese characters take two cells. Uncut, the line needs 21: 5 for the label and its gap, 7 for
// "/a/b/c/" and 9 for the rest. That fits 80 columns but not 20, where one column is left free, so
// the folder loses its start.
TEST(ProgressLineText, FitsTheTerminalAndKeepsTheEndOfTheFolder) {
    EXPECT_EQ(ProgressLineText("5個", "/a/b/c/を検索中…", false, 0, 80), "5個  /a/b/c/を検索中…");
    // 20 columns: 19 cells; "5個  " takes 5, "…" 1, "b/c/を検索中…" 13.
    EXPECT_EQ(ProgressLineText("5個", "/a/b/c/を検索中…", false, 0, 20), "5個  …b/c/を検索中…");
    // A line break in the folder becomes a space, which keeps the progress on one line. An empty
    // label leaves no gap in front of the byte count.
    EXPECT_EQ(ProgressLineText("", "x\ny", true, 512, 80), "512 B  x y");
    // 8 columns leave 7 cells, which the label and its two-space gap fill, so neither the byte
    // count nor the folder appears.
    EXPECT_EQ(ProgressLineText("12345", "/folder", true, 5ull << 30, 8), "12345  ");
}

}  // namespace
}  // namespace kelvane
