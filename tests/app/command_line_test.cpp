#include "app/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "app/console_user_interface.h"
#include "app/startup.h"
#include "support/recording_user_interface.h"

namespace kelvane {
namespace {

using Tokens = std::vector<std::string>;

TEST(CommandLineTokens, TakesAtMostTenArguments) {
    const char* argv[] = {"kelvane", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"};
    auto tokens = CommandLineTokens(12, argv);
    ASSERT_EQ(tokens.size(), 10u);
    EXPECT_EQ(tokens.back(), "10");
    const char* spaced[] = {"kelvane", "/folder", "a \"b\" c"};
    EXPECT_EQ(CommandLineTokens(3, spaced), (Tokens{"/folder", "a \"b\" c"}));
}

TEST(CarryOutTokens, SetsTheOptionsOfEverySwitch) {
    AppState s;
    s.exeFolder = "/opt/kelvane";
    test::RecordingUserInterface ui;
    std::string tool;
    std::string setting;
    s.runTool = [&](AppState&, const std::string& v) { tool = v; };
    s.loadSettingFile = [&](AppState&, const std::string& p) {
        setting = p;
        return true;
    };
    CarryOutTokens(s, ui, {"/AUTO", "/T",      "/Folder", "Data",   "/b", "/list",  "/tmp/x.csv",
                           "/w",    "*.TXT|a", "/d",      "\\t",    "/r", "34",     "/ff",
                           "/P",    "/h",      "/o",      "Editor", "/s", "set.ini"});
    EXPECT_TRUE(s.AutoMode);
    EXPECT_EQ(s.options.UseTimeSymbol, 1);
    EXPECT_EQ(s.options.Folder, "/opt/kelvane/Data");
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
    EXPECT_EQ(setting, "/opt/kelvane/set.ini");
    EXPECT_EQ(s.CurrentSettingFile, "/opt/kelvane/set.ini");
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_NE(std::find(ui.calls.begin(), ui.calls.end(), "SetCaption ゾルテム - *.TXT|a"),
              ui.calls.end());
    EXPECT_EQ(ui.calls.back(), "OptionsChanged");
    EXPECT_EQ(ui.calls[ui.calls.size() - 2], "SetCaption ゾルテム - set.ini - *.TXT|a");

    CarryOutTokens(s, ui,
                   {"/a-", "/t-", "/subfolder-", "/ff-", "/append-", "/h-", "/r", "x1", "/f"});
    EXPECT_FALSE(s.AutoMode);
    EXPECT_EQ(s.options.UseTimeSymbol, 0);
    EXPECT_EQ(s.options.SubdirChk, 0);
    EXPECT_FALSE(s.options.KeepListFileName);
    EXPECT_FALSE(s.options.Append);
    EXPECT_FALSE(s.options.NotWriteHeader);
    EXPECT_EQ(s.options.ExclusionAttributes, 34);      // not a number: unchanged
    EXPECT_EQ(s.options.Folder, "/opt/kelvane/Data");  // a final switch without value
}

TEST(CarryOutTokens, AValueIsTakenAsWrittenAndBarePathsAreIgnored) {
    AppState s;
    s.exeFolder = "/opt/kelvane";
    test::RecordingUserInterface ui;
    CarryOutTokens(s, ui, {"/w", "/a", "/somewhere", "/f", ""});
    EXPECT_EQ(s.options.WildCard, "/a");
    EXPECT_FALSE(s.AutoMode);
    EXPECT_EQ(s.options.Folder, "");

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
    EXPECT_TRUE(CarryOutCommandLine(s, ui, {"/m", "/a"}));
    EXPECT_EQ(s.makeListRuns, 2);
    EXPECT_EQ(s.makeListFailures, 2);
    EXPECT_EQ(ExitStatus(s), 1);
    s.options.KeepListFileName = true;
    EXPECT_FALSE(CarryOutCommandLine(s, ui, {"/a-"}));
    EXPECT_FALSE(s.options.KeepListFileName);
}

TEST(ConsoleUserInterface, WritesTitleAndTextAndAnswersCancelWithoutATerminal) {
    char* buf = nullptr;
    std::size_t len = 0;
    std::FILE* err = open_memstream(&buf, &len);
    ConsoleUserInterface ui(err, stdin, false);
    EXPECT_EQ(ui.ShowMessage("line1\r\nline2", "ゾルテム", MessageIcon::Error, MessageButtons::Ok),
              MessageAnswer::Ok);
    EXPECT_EQ(
        ui.ShowMessage("上書き？", "ゾルテム", MessageIcon::Question, MessageButtons::OkCancel),
        MessageAnswer::Cancel);
    EXPECT_EQ(ui.InputBox("prompt", "title", "default"), "");
    std::fclose(err);
    EXPECT_EQ(std::string(buf, len), "ゾルテム: line1\nline2\nゾルテム: 上書き？\n");
    free(buf);
}

TEST(ConsoleUserInterface, AsksYesOrNoOnATerminal) {
    char* out = nullptr;
    std::size_t len = 0;
    std::FILE* err = open_memstream(&out, &len);
    char answers[] = "maybe\ny\nn\n";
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
    free(out);
}

}  // namespace
}  // namespace kelvane
