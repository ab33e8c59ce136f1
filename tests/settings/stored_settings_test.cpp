/*
 * Checks what survives between two runs of the program: options, recent lists and tools are saved
 * to the store and loaded again as the next start would do. A normal save writes everything, while
 * auto mode or a setting file in use limits it to ExePath. Tools are written only when they are
 * flagged as changed, and loading raises that flag itself when it turns the old DBSoft key into a
 * tool. The last store test lets two processes save at the same time.
 */
#include "settings/stored_settings.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os/process_environment.h"
#include "support/child_processes.h"
#include "support/config_home.h"
#include "support/stored_fields.h"

namespace kelvane {
namespace {

using test::ExpectSameStoredFields;
using test::ReadWholeFile;
using test::RunInChildren;
using test::ScopedConfigHome;

// Stands in for one run of the program after another: Load() is a start, Save() a shutdown, and
// the store file carries the state between them. Tests may also write keys straight into the store
// to set up what an earlier run left.
class StoredSettingsTest : public ::testing::Test {
protected:
    // Has to stay above store: members are built in declaration order, and the default path must
    // already lead into this test's own directory.
    ScopedConfigHome home;
    SettingsStore store{SettingsStore::DefaultFilePath()};
    ListOptions options;
    ToolList tools;
    bool toolsChanged = false;

    // Options start afresh, with a Separator that only LoadSettings can replace. The tools and
    // their flag are handed over as the last run left them, so LoadSettings has to reset both.
    void Load() {
        options = ListOptions{};
        options.Separator = "unset";
        LoadSettings(store, options, tools, toolsChanged);
    }
    // Without arguments this is a normal shutdown. The flag from the last Load() is passed on, so
    // a tool list edited by a test is stored only if the test sets toolsChanged too.
    bool Save(bool autoMode = false, bool settingFileInUse = false) {
        SaveSettingsContext context;
        context.autoMode = autoMode;
        context.settingFileInUse = settingFileInUse;
        context.toolsChanged = toolsChanged;
        context.exePath = "/opt/kelvane/kelvane";
        return SaveSettings(store, options, tools, context);
    }
};

// Picks values that are easily damaged in storage: an empty head between two others, blanks at
// both ends of a text, quotes, a semicolon and a dollar sign. Each has to come back unchanged.
ListOptions EveryFieldChanged() {
    ListOptions o;
    o.Heads = {"ファイル名", "", "CRC32"};
    o.Folder = " /data/with blank ";
    o.SubdirChk = 1;
    o.FileName = "/out/\"list\";$(x).csv";
    o.UseTimeSymbol = 1;
    o.WildCard = "*.txt;*.csv|~*";
    o.ExclusionAttributes = 2 | 8 | 32;
    o.SearchCheckedAttributes = true;
    o.CustomizedSeparater = " ; ";
    o.SeparaterChar = 3;
    o.Append = true;
    o.DoubleQuate = false;
    o.NotWriteHeader = true;
    o.ListEncoding = ListTextEncoding::Utf16LeBom;
    o.FormulaGuard = true;
    o.RememberChecksums = true;
    o.Enable = true;
    o.Kind = kKindCreation;
    o.Time = "2024/01/02 3:04:05";
    o.Way = kWayBefore;
    o.OutputFileName1 = "/out/a.csv";
    o.OutputFileName2 = "/out/b.csv";
    o.FolderHistory = {"/f0", "/f1"};
    o.FileNameHistory = {"/l0"};
    return o;
}

TEST_F(StoredSettingsTest, EmptyStoreGivesTheDefaultsAndShutdownWritesEveryKey) {
    Load();
    ExpectSameStoredFields(options, ListOptions{});
    EXPECT_EQ(options.Separator, ",");
    EXPECT_TRUE(tools.empty());
    EXPECT_FALSE(toolsChanged);

    ASSERT_TRUE(Save());
    // The exact text fixes the key order, the bare line feeds and the blank line between sections.
    // Empty histories and an empty tool list add no section.
    EXPECT_EQ(ReadWholeFile(home.StoreFile()),
              "[Settings]\n"
              "ExePath=/opt/kelvane/kelvane\n"
              "Heads=ファイル名|パス名|サイズ（バイト）|更新日時|\n"
              "Folder=\n"
              "SubdirChk=0\n"
              "FileName=\n"
              "UseTimeSymbol=0\n"
              "WildCard=*.*\n"
              "ExclusionAttributes=16\n"
              "SeparaterChar=0\n"
              "SearchCheckedAttributes=False\n"
              "CustomizedSeparater=\n"
              "Append=False\n"
              "DoubleQuate=True\n"
              "NotWriteHeader=False\n"
              "ListEncoding=system\n"
              "FormulaGuard=False\n"
              "RememberChecksums=False\n"
              "\n"
              "[CompareFileTime]\n"
              "Enable=False\n"
              "Kind=更新日時が(&A)\n"
              "Time=（なし）\n"
              "Way=以降のﾌｧｲﾙ(&T)\n"
              "OutputFileName1=\n"
              "OutputFileName2=\n");
}

TEST_F(StoredSettingsTest, EveryFieldSurvivesARestart) {
    options = EveryFieldChanged();
    ASSERT_TRUE(Save());
    // A second copy is needed because Load() overwrites options.
    ListOptions saved = EveryFieldChanged();
    Load();
    ExpectSameStoredFields(options, saved);
    EXPECT_EQ(options.Separator, " ; ");  // index 3 takes the loaded user string
}

TEST_F(StoredSettingsTest, AShorterRecentListLeavesNoOldKeysBehind) {
    store.WriteValue("FolderHistory", "0", "/old0");
    store.WriteValue("FolderHistory", "1", "/old1");
    // Key 7 lies beyond a gap, so a cleanup that counts up and stops at the first missing key
    // would leave it behind.
    store.WriteValue("FolderHistory", "7", "/stray");
    store.WriteValue("FileNameHistory", "0", "/l0");
    Load();
    options.FolderHistory = {"/zz"};
    options.FileNameHistory.clear();
    ASSERT_TRUE(Save());
    EXPECT_EQ(store.ReadSection("FolderHistory"), (StoreValues{{"0", "/zz"}}));
    EXPECT_TRUE(store.ReadSection("FileNameHistory").empty());
    Load();  // and the next start sees only that
    EXPECT_EQ(options.FolderHistory, std::vector<std::string>{"/zz"});
    EXPECT_TRUE(options.FileNameHistory.empty());
}

// Unlike the setting file, the store does not stop at a bad value: each key falls back on its own,
// and the ones after it are still read.
TEST_F(StoredSettingsTest, StoredTextsThatDoNotConvertGiveTheDefaults) {
    store.WriteValue("Settings", "Heads", "");
    store.WriteValue("Settings", "SubdirChk", "yes");
    // Too large for a 32-bit integer; the result is the default 16, not a cut-off number.
    store.WriteValue("Settings", "ExclusionAttributes", "99999999999");
    store.WriteValue("Settings", "SeparaterChar", "7");
    store.WriteValue("Settings", "Append", "maybe");
    // A number does convert to a boolean: 0 gives false here although the default is true, and
    // lower-case true is accepted below.
    store.WriteValue("Settings", "DoubleQuate", "0");
    store.WriteValue("CompareFileTime", "Enable", "true");
    store.WriteValue("Settings", "ListEncoding", "latin1");
    Load();
    EXPECT_TRUE(options.Heads.empty());  // stored empty: no heads, not the default four
    EXPECT_EQ(options.SubdirChk, 0);
    EXPECT_EQ(options.ExclusionAttributes, 16);
    EXPECT_EQ(options.SeparaterChar, 0);
    EXPECT_EQ(options.Separator, ",");
    EXPECT_FALSE(options.Append);
    EXPECT_FALSE(options.DoubleQuate);
    EXPECT_TRUE(options.Enable);
    EXPECT_EQ(options.ListEncoding, ListTextEncoding::System);
    // Names are read in any letter case.
    store.WriteValue("Settings", "ListEncoding", "UTF-8-BOM");
    Load();
    EXPECT_EQ(options.ListEncoding, ListTextEncoding::Utf8Bom);
}

// Entries come in the order they are stored, whatever their key numbers, and gaps do not end the
// list: keys 5 and 1 give /five, then /one. The setting file, by contrast, stops at the first gap.
TEST_F(StoredSettingsTest, HistoriesLoadEveryStoredEntryInStoredOrder) {
    for (int k = 0; k < 12; ++k)
        store.WriteValue("FolderHistory", std::to_string(k), "/f" + std::to_string(k));
    store.WriteValue("FileNameHistory", "5", "/five");
    store.WriteValue("FileNameHistory", "1", "/one");
    Load();
    ASSERT_EQ(options.FolderHistory.size(), 12u);
    // Sorting the keys as text would put 10 and 11 right after 1 and leave 9 at the end.
    EXPECT_EQ(options.FolderHistory[11], "/f11");
    EXPECT_EQ(options.FileNameHistory, (std::vector<std::string>{"/five", "/one"}));
    // A shorter list takes the keys beyond it away.
    options.FolderHistory = {"/new"};
    Save();
    EXPECT_EQ(store.ReadValue("FolderHistory", "0", ""), "/new");
    EXPECT_EQ(store.ReadValue("FolderHistory", "11", "gone"), "gone");
}

TEST_F(StoredSettingsTest, ToolsLoadUpToTheFirstMissingName) {
    // Name3 is missing, so loading ends after two tools and tool 4 is not seen.
    for (int n : {1, 2, 4}) {
        std::string s = std::to_string(n);
        store.WriteValue("Tool", "Name" + s, "tool" + s);
        store.WriteValue("Tool", "Application" + s, "/bin/t" + s);
    }
    store.WriteValue("Tool", "Operation1", "print");
    Load();
    ASSERT_EQ(tools.size(), 2u);
    EXPECT_EQ(tools[0], (ToolEntry{"tool1", "/bin/t1", "", "", "print"}));
    EXPECT_EQ(tools[1].Name, "tool2");
    EXPECT_FALSE(toolsChanged);

    // Unchanged tools are not rewritten: tool 4 stays where it was.
    Save();
    EXPECT_EQ(store.ReadValue("Tool", "Name4", ""), "tool4");
    // Every tool removed: the section goes, and the next start finds none.
    tools.clear();
    // Without the flag Save() would leave the Tool section alone and the removed tools would
    // return at the next start.
    toolsChanged = true;
    Save();
    EXPECT_TRUE(store.ReadSection("Tool").empty());
    Load();
    EXPECT_TRUE(tools.empty());
}

// The move takes two steps: Load() builds the tool in memory and raises toolsChanged, and only the
// next normal save writes the Tool section and deletes the old key.
TEST_F(StoredSettingsTest, LegacyProgramBecomesToolOneAndIsStoredByANormalShutdown) {
    store.WriteValue("Settings", "DBSoft", "/usr/bin/dbsoft");
    Load();
    ASSERT_EQ(tools.size(), 1u);
    EXPECT_EQ(tools[0], (ToolEntry{"データベースソフト", "/usr/bin/dbsoft", "", "", "open"}));
    EXPECT_TRUE(toolsChanged);

    ASSERT_TRUE(Save());
    // The fallback text comes back only if the key is really absent; an empty value would be
    // returned as empty.
    EXPECT_EQ(store.ReadValue("Settings", "DBSoft", "gone"), "gone");
    StoreValues expected{{"Name1", "データベースソフト"},
                         {"Application1", "/usr/bin/dbsoft"},
                         {"Parameter1", ""},
                         {"DefaultDirectory1", ""},
                         {"Operation1", "open"}};
    EXPECT_EQ(store.ReadSection("Tool"), expected);
    Load();
    EXPECT_FALSE(toolsChanged);
    EXPECT_EQ(tools.size(), 1u);
}

// A limited save does not store the converted tool, so it must keep the old key as well; deleting
// it would lose the program for good. Each round converts it anew.
TEST_F(StoredSettingsTest, LegacyProgramSurvivesShutdownsThatWriteOnlyExePath) {
    store.WriteValue("Settings", "DBSoft", "/usr/bin/dbsoft");
    for (auto [autoMode, settingFile] : {std::pair{true, false}, std::pair{false, true}}) {
        Load();
        ASSERT_TRUE(Save(autoMode, settingFile));
        EXPECT_EQ(store.ReadValue("Settings", "DBSoft", ""), "/usr/bin/dbsoft");
        EXPECT_TRUE(store.ReadSection("Tool").empty());
    }
    Load();
    ASSERT_EQ(tools.size(), 1u);
    EXPECT_EQ(tools[0].Application, "/usr/bin/dbsoft");
}

TEST_F(StoredSettingsTest, LegacyProgramTakesThePlaceOfStoredToolOne) {
    store.WriteValue("Settings", "DBSoft", "/usr/bin/dbsoft");
    store.WriteValue("Tool", "Name1", "old one");
    store.WriteValue("Tool", "Name2", "two");
    Load();
    // The converted program replaces the first tool and is not inserted before it, so the count
    // stays at two and the old Name1 drops out.
    ASSERT_EQ(tools.size(), 2u);
    EXPECT_EQ(tools[0].Name, "データベースソフト");
    EXPECT_EQ(tools[1].Name, "two");
}

TEST_F(StoredSettingsTest, AutoModeAndACurrentSettingFileChangeOnlyExePath) {
    options = EveryFieldChanged();
    Save();
    for (auto [autoMode, settingFile] : {std::pair{true, false}, std::pair{false, true}}) {
        // Taken before the options are changed, so the expected file is this text with nothing but
        // the path exchanged.
        std::string before = ReadWholeFile(home.StoreFile());
        Load();
        options.Folder = "/changed";
        options.FolderHistory.insert(options.FolderHistory.begin(), "/changed");
        tools.push_back(ToolEntry{"new", "/bin/new", "", "", "open"});
        toolsChanged = true;
        // The braces take settingFile before autoMode, the reverse of the order in Save().
        SaveSettingsContext context{settingFile, autoMode, true, "/elsewhere/kelvane"};
        ASSERT_TRUE(SaveSettings(store, options, tools, context));
        std::string expected = before;
        // 20 is the length of /opt/kelvane/kelvane; the new path is shorter, so the replacement
        // changes the length of the file.
        expected.replace(expected.find("/opt/kelvane/kelvane"), 20, "/elsewhere/kelvane");
        EXPECT_EQ(ReadWholeFile(home.StoreFile()), expected);
        // Puts the old path back, as the next round searches for it again.
        store.WriteValue("Settings", "ExePath", "/opt/kelvane/kelvane");
    }
}

TEST_F(StoredSettingsTest, TwoInstancesSavingAtOnceLeaveOneWholeStore) {
    // Each process marks its texts with its own tag, so a store mixed from two saves shows: Folder
    // from /p1 beside a history from /p0 matches neither variant.
    auto variant = [](int p) {
        ListOptions o = EveryFieldChanged();
        std::string tag = "/p" + std::to_string(p);
        o.Folder = o.FileName = o.OutputFileName1 = o.OutputFileName2 = tag;
        o.FolderHistory.assign(10, tag);
        o.FileNameHistory.assign(10, tag);
        return o;
    };
    const auto codes = RunInChildren(2, [&variant](int p) {
        // Each child opens a store object of its own, as two running programs would, so they share
        // nothing but the file.
        SettingsStore mine(SettingsStore::DefaultFilePath());
        ListOptions o = variant(p);
        ToolList t{ToolEntry{"t" + std::to_string(p), "/bin/x", "", "", "open"}};
        for (int i = 0; i < 30; ++i)
            if (!SaveSettings(mine, o, t, SaveSettingsContext{false, false, true, "/x"})) return 1;
        return 0;
    });
    for (int code : codes) EXPECT_EQ(code, 0);
    Load();
    // Either process may be the last to save. Folder names the winner, and all other fields and
    // the tool must then come from the same one.
    int winner = options.Folder == "/p1" ? 1 : 0;
    ExpectSameStoredFields(options, variant(winner));
    ASSERT_EQ(tools.size(), 1u);
    EXPECT_EQ(tools[0].Name, "t" + std::to_string(winner));
}

// The expected name is that of the test program itself, so renaming its build target means
// changing it here.
TEST(ExecutablePath, IsTheFullPathOfThisTest) {
    std::string path = os::ExecutablePath();
    EXPECT_EQ(path.front(), '/');
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "test_settings");
}

}  // namespace
}  // namespace kelvane
