/*
 * Drives start-up and shutdown against a settings store in a temporary configuration home and
 * checks what remains stored afterwards. In the in-process tests, Run initialises a new AppState,
 * lets StartUp load the store and carry out the tokens, applies the test's edits, and has ShutDown
 * write back. The store, the recorded user interface and the recorded shell belong to the fixture,
 * so consecutive runs in one test see each other's effects. Other tests launch the built binary
 * with its own XDG_CONFIG_HOME and read the files it leaves. The last one looks at the
 * capabilities and head catalog after InitAppState alone.
 */
#include "app/lifecycle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/startup.h"
#include "heads/office_heads.h"
#include "os/process_environment.h"
#include "settings/ini_file.h"
#include "settings/setting_file.h"
#include "support/config_home.h"
#include "support/recording_user_interface.h"
#include "support/run_binary.h"
#include "support/temp_tree.h"

namespace kelvane {
namespace {

using test::ReadWholeFile;
using test::ScopedConfigHome;
using test::TempTree;
using test::WriteWholeFile;

// Keeps each request instead of starting a process, and returns true so that callers see a
// successful launch.
class RecordingShell : public ShellAction {
public:
    std::vector<ShellRequest> requests;
    bool Execute(const ShellRequest& request) override {
        requests.push_back(request);
        return true;
    }
};

class LifecycleTest : public ::testing::Test {
protected:
    // Has to stay declared before store: members are initialised in declaration order, and
    // DefaultFilePath() must be evaluated with the temporary home already in place.
    ScopedConfigHome home;
    TempTree dir;
    SettingsStore store{SettingsStore::DefaultFilePath()};
    test::RecordingUserInterface ui;
    RecordingShell shell;

    // One life of the program: start-up with the tokens, then `between` (the
    // user's edits), then shutdown.
    template <typename Between>
    std::unique_ptr<AppState> Run(const std::vector<std::string>& tokens, Between between) {
        auto state = std::make_unique<AppState>();
        InitAppState(*state, "kelvane");
        // Set before StartUp, because relative paths among the tokens are resolved against this
        // folder.
        state->currentFolder = dir.Root();
        StartUp(*state, store, ui, shell, tokens);
        // Runs after the tokens took effect and before anything is written, so a callback can
        // check the loaded values as well as change what gets stored.
        between(*state);
        ShutDown(*state, store);
        return state;
    }
    std::unique_ptr<AppState> Run(const std::vector<std::string>& tokens) {
        return Run(tokens, [](AppState&) {});
    }
    // The raw text of the store file, so comparing two snapshots notices any difference, not just
    // changes to chosen keys.
    std::string Store() const { return ReadWholeFile(home.StoreFile()); }
};

TEST_F(LifecycleTest, SettingsMadeInOneRunAreThereInTheNext) {
    Run({"/f", "/data", "/w", "*.txt", "/b"}, [](AppState& s) {
        s.options.FileNameHistory = {"/out/a.csv"};
        s.tools.push_back(ToolEntry{"view", "/usr/bin/less", "%1", "", "open"});
        s.ToolsChanged = true;
    });
    // No tokens this time: the values below can only come from what the first run's shutdown
    // stored.
    auto next = Run({});
    EXPECT_EQ(next->options.Folder, "/data");
    EXPECT_EQ(next->options.WildCard, "*.txt");
    EXPECT_EQ(next->options.SubdirChk, 1);
    EXPECT_EQ(next->options.FileNameHistory, std::vector<std::string>{"/out/a.csv"});
    ASSERT_EQ(next->tools.size(), 1u);
    EXPECT_EQ(next->tools[0].Name, "view");
    // The recorder is shared by both runs, so the last call belongs to the second start-up; its
    // caption shows the restored wildcard.
    EXPECT_EQ(ui.calls.back(), "SetCaption ゾルテム - *.txt");
    EXPECT_EQ(store.ReadValue("Settings", "ExePath", ""), os::ExecutablePath());
}

TEST_F(LifecycleTest, AutoModeChangesOnlyExePathAndKeepsTheLegacyTool) {
    store.WriteValue("Settings", "DBSoft", "/usr/bin/dbsoft");
    store.WriteValue("Settings", "Folder", "/kept");
    // Stored beforehand with the very value that shutdown writes, so that the auto run leaves the
    // file identical and the whole text can be compared.
    store.WriteValue("Settings", "ExePath", os::ExecutablePath());
    const std::string before = Store();
    auto autoRun = Run({"/f", "/elsewhere", "/a"});
    // The list was made once, so the unchanged store is not merely the result of a run that did
    // nothing.
    EXPECT_EQ(autoRun->makeListRuns, 1);
    EXPECT_EQ(Store(), before);

    // The next ordinary run stores the migrated tool and drops DBSoft.
    auto normal = Run({});
    ASSERT_EQ(normal->tools.size(), 1u);
    EXPECT_EQ(normal->options.Folder, "/kept");
    // The last argument is the fallback for an absent key, so reading "gone" back proves that
    // DBSoft was removed.
    EXPECT_EQ(store.ReadValue("Settings", "DBSoft", "gone"), "gone");
    EXPECT_EQ(store.ReadValue("Tool", "Application1", ""), "/usr/bin/dbsoft");
}

// A cron line that went wrong (a cut /auto, a mistyped switch with /auto)
// does nothing, so it stores nothing either: not its values, not the
// histories, not even ExePath.
TEST_F(LifecycleTest, ARefusedCommandLineStoresNothing) {
    store.WriteValue("Settings", "Folder", "/kept");
    const std::string before = Store();
    // Apart from the cut token this line is well formed and sets many values, so carrying out even
    // part of it would show in the options or the store.
    CommandLine cut({"/f", "/elsewhere", "/b", "/p", "/h", "/t", "/w", "*.txt", "/l", "x.csv"});
    cut.cut = {"/auto"};
    const CommandLine lines[] = {cut, CommandLine({"/f", "/elsewhere", "/folderr", "/auto"})};
    for (const CommandLine& line : lines) {
        // Built by hand rather than through Run, which accepts only plain tokens and so cannot
        // pass on the list of cut ones.
        AppState state;
        InitAppState(state, "kelvane");
        state.warn = [](const std::string&) {};
        // StartUp returns true for a refused line too; the refusal shows in the exit status of 2
        // below.
        EXPECT_TRUE(StartUp(state, store, ui, shell, line));
        EXPECT_EQ(state.options.Folder, "/kept");  // no switch was carried out
        ShutDown(state, store);
        EXPECT_EQ(ExitStatus(state), 2);
        EXPECT_EQ(Store(), before);
    }
}

TEST_F(LifecycleTest, ASettingFileOnTheCommandLineBecomesCurrentAndReceivesTheSettings) {
    ListOptions fileOptions;
    fileOptions.Folder = "/from-file";
    // False in the file, so the true seen later can only come from "/h".
    fileOptions.NotWriteHeader = false;
    WriteWholeFile(dir.Path("setup.ini"), "");
    std::filesystem::remove(dir.Path("setup.ini"));
    ASSERT_TRUE(WriteSettingFile(dir.Path("setup.ini"), fileOptions, WriteMode::Normal));

    // A relative path is taken from the current folder; "/h" after it wins.
    auto s = Run({"/s", "setup.ini", "/h"}, [](AppState& state) {
        // Checked inside the run, because the edit below replaces the folder before shutdown.
        EXPECT_EQ(state.options.Folder, "/from-file");
        EXPECT_TRUE(state.options.NotWriteHeader);
        state.options.Folder = "/edited";
    });
    EXPECT_EQ(s->CurrentSettingFile, dir.Path("setup.ini"));
    EXPECT_NE(std::find(ui.calls.begin(), ui.calls.end(), "SetCaption ゾルテム - setup.ini - *.*"),
              ui.calls.end());
    cIni ini;
    ini.FileName = dir.Path("setup.ini");
    ini.Section = "Settings";
    // The edit made after loading went to the setting file, since that file was current at
    // shutdown.
    EXPECT_EQ(ini.GetString("Folder", ""), "/edited");
    EXPECT_EQ(ini.GetString("NotWriteHeader", ""), "True");
    // The whole section is compared: while a setting file is current, the store receives ExePath
    // and no other setting.
    EXPECT_EQ(store.ReadSection("Settings"), (StoreValues{{"ExePath", os::ExecutablePath()}}));

    // In auto mode the setting file is not written either.
    const std::string fileBefore = ReadWholeFile(dir.Path("setup.ini"));
    // "/w" changes an option that an ordinary shutdown would write to this file, so equal text
    // shows that the write was skipped.
    Run({"/s", dir.Path("setup.ini"), "/w", "*.x", "/a"});
    EXPECT_EQ(ReadWholeFile(dir.Path("setup.ini")), fileBefore);
}

TEST_F(LifecycleTest, AMissingSettingFileGivesBothMessagesAndTheRunGoesOn) {
    auto s = Run({"/s", "/no/such.ini", "/f", "/after"});
    EXPECT_EQ(ui.MessageTexts(),
              (std::vector<std::string>{
                  "指定された設定ファイル\r\n\r\n/no/such.ini\r\n\r\nは存在しません。",
                  "設定ファイルの読み込みに失敗しました。"}));
    // The failed load leaves no setting file current, which is why shutdown puts "/after" into the
    // store.
    EXPECT_EQ(s->CurrentSettingFile, "");
    EXPECT_EQ(store.ReadValue("Settings", "Folder", ""), "/after");
}

TEST_F(LifecycleTest, TheToolSwitchStartsAStoredToolWithItsSymbolsExpanded) {
    store.WriteValue("Tool", "Name1", "rec");
    store.WriteValue("Tool", "Application1", "/bin/rec");
    // For the list "/out dir/a b;c.csv", %1 becomes the full path, %x the name without folder and
    // extension ("a b;c"), and %p the folder "/out dir". Blanks in the inserted text do not split
    // an argument, even where the symbol has no quotes, so two arguments result.
    store.WriteValue("Tool", "Parameter1", "\"%1\" %x");
    store.WriteValue("Tool", "DefaultDirectory1", "%p");
    // The four "/o" values select by name, by number, the list itself (0), and a tool that does
    // not exist. The last adds no request and no message, hence three requests.
    Run({"/l", "/out dir/a b;c.csv", "/o", "rec", "/o", "1", "/o", "0", "/o", "nothing"});
    ASSERT_EQ(shell.requests.size(), 3u);
    for (int i : {0, 1}) {
        EXPECT_EQ(shell.requests[i].file, "/bin/rec");
        EXPECT_EQ(shell.requests[i].arguments,
                  (std::vector<std::string>{"/out dir/a b;c.csv", "a b;c"}));
        EXPECT_EQ(shell.requests[i].folder, "/out dir");
    }
    EXPECT_EQ(shell.requests[2].file, "/out dir/a b;c.csv");
    EXPECT_TRUE(shell.requests[2].asDocument);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(LifecycleTest, TheDeleteCommandRemovesTheStoreAndShutdownWritesNothing) {
    AppState first;
    first.exeFolder = dir.Root();
    // With no answer queued the recorder lets the question pass, so the deletion is tried and
    // fails, giving two messages.
    EXPECT_FALSE(DeleteSettingsCommand(first, store, ui));  // nothing stored yet
    EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{
                                     "ゾルテムのレジストリを削除します。\r\n\r\nよろしいですか？",
                                     "レジストリの削除に失敗しました。"}));
    EXPECT_EQ(ui.messages[0].icon, MessageIcon::Question);
    EXPECT_EQ(ui.messages[0].buttons, MessageButtons::OkCancel);
    EXPECT_FALSE(first.SettingsDeleted);

    Run({"/f", "/data"});
    ui.answers = {MessageAnswer::Cancel};
    // Cancel leaves the flag false, so the shutdown of this run still writes as usual.
    EXPECT_FALSE(
        Run({}, [&](AppState& s) { DeleteSettingsCommand(s, store, ui); })->SettingsDeleted);
    EXPECT_EQ(store.ReadValue("Settings", "Folder", ""), "/data");

    auto deleted = Run({}, [&](AppState& s) { EXPECT_TRUE(DeleteSettingsCommand(s, store, ui)); });
    EXPECT_TRUE(deleted->SettingsDeleted);
    // Shutdown ran after the deletion. Had it stored even ExePath, the folder would exist again.
    EXPECT_FALSE(std::filesystem::exists(home.path() + "/kelvane"));
    EXPECT_EQ(Run({})->options.Folder, "");  // the next start sees an empty store
}

// The built program, with its own configuration folder.
class ProgramTest : public ::testing::Test {
protected:
    TempTree config;
    TempTree dir;
    // Uses config in its initialiser, so it must be declared after it.
    std::vector<std::string> env{"XDG_CONFIG_HOME=" + config.Root()};
    std::string StoreFile() const { return config.Root() + "/kelvane/settings.ini"; }
};

TEST_F(ProgramTest, StoresTheSwitchesOfAnOrdinaryRunButOnlyExePathInAutoMode) {
    std::filesystem::create_directories(dir.Path("data"));
    WriteWholeFile(dir.Path("data/a.txt"), "a");
    auto r = test::RunKelvane({"/f", dir.Path("data"), "/l", dir.Path("list.csv"), "/a"}, env);
    EXPECT_EQ(r.exitCode, 0) << r.stdErr;
    EXPECT_TRUE(std::filesystem::exists(dir.Path("list.csv")));
    // Comparing the full text shows that neither the folder nor the list path from the switches
    // was stored.
    EXPECT_EQ(ReadWholeFile(StoreFile()), "[Settings]\nExePath=" + test::KelvaneBinary() + "\n");

    r = test::RunKelvane({"/f", dir.Path("data"), "/w", "*.txt"}, env);
    EXPECT_EQ(r.exitCode, 0) << r.stdErr;
    SettingsStore store(StoreFile());
    EXPECT_EQ(store.ReadValue("Settings", "Folder", ""), dir.Path("data"));
    EXPECT_EQ(store.ReadValue("Settings", "WildCard", ""), "*.txt");
}

TEST_F(ProgramTest, LoadsACodePage932SettingFileAndStartsAToolOnTheList) {
    std::filesystem::create_directories(dir.Path("data"));
    WriteWholeFile(dir.Path("data/a.txt"), "a");
    // The semicolon, dollar sign and parentheses mean something to a shell, so the name arrives
    // intact only if no shell interprets it.
    const std::string list = dir.Path("list;$(x).csv");
    // FileType=ゾルテム設定ファイル and Heads=ファイル名| in code page 932.
    WriteWholeFile(
        dir.Path("sjis.ini"),
        "[FileType]\r\nFileType=\x83\x5d\x83\x8b\x83\x65\x83\x80\x90\xdd\x92\xe8\x83\x74"
        "\x83\x40\x83\x43\x83\x8b\r\n[Settings]\r\nHeads=\x83\x74\x83\x40\x83\x43\x83\x8b"
        "\x96\xbc\x7c\r\nFolder=" +
            dir.Path("data") + "\r\nFileName=" + list + "\r\n");
    const std::string recorder = dir.Path("record.sh");
    // Each argument is written with a "|" after it. The output gets its final name by a move once
    // complete, so the polling below cannot read a half-written file.
    WriteWholeFile(
        recorder,
        "#!/bin/sh\nprintf '%s|' \"$@\" > \"$0.out.part\"\nmv \"$0.out.part\" \"$0.out\"\n");
    std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);
    SettingsStore store(StoreFile());
    store.WriteValue("Tool", "Name1", "rec");
    store.WriteValue("Tool", "Application1", recorder);
    store.WriteValue("Tool", "Parameter1", "%1 \"%c\"");

    auto r = test::RunKelvane({"/s", dir.Path("sjis.ini"), "/m", "/o", "rec", "/a"}, env);
    EXPECT_EQ(r.exitCode, 0) << r.stdErr;
    // The header is UTF-8 although the setting file held the head in code page 932, so the text
    // was converted on loading.
    EXPECT_EQ(ReadWholeFile(list).rfind("\"ファイル名\"\r\n", 0), 0u);
    // The tool may still be running when the program has exited; wait at most 500 × 10 ms, about 5
    // seconds.
    for (int i = 0; i < 500 && !std::filesystem::exists(recorder + ".out"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ReadWholeFile(recorder + ".out"), list + "|list;$(x).csv|");
    // Auto mode: the setting file is left as it was read.
    EXPECT_EQ(ReadWholeFile(dir.Path("sjis.ini")).find("FileType=\x83\x5d"), 12u);
}

TEST(StartUpProbes, CatalogFollowsTheOfficeReaderProbe) {
    AppState s;
    InitAppState(s, "kelvane");
    EXPECT_TRUE(s.capabilities.existWSH);
    EXPECT_TRUE(s.capabilities.cryptoLibrary);
    // Compared with the probe itself rather than a fixed value, so the test holds on machines with
    // and without the reader.
    EXPECT_EQ(s.capabilities.existDSOleFile, ExistDSOleDll());
    const bool offersOffice = std::find(s.headCatalog.begin(), s.headCatalog.end(),
                                        "Office文書のアプリケーション") != s.headCatalog.end();
    EXPECT_EQ(offersOffice, s.capabilities.existDSOleFile);
    // The reader adds 31 heads to the 62 that are offered without it.
    EXPECT_EQ(s.headCatalog.size(), s.capabilities.existDSOleFile ? 93u : 62u);
}

}  // namespace
}  // namespace kelvane
