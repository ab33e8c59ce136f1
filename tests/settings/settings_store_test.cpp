/*
 * Tests the settings store on two levels. StoreDocument turns text into sections of keys and
 * values and back, and is tested through Parse and Format without a file; SettingsStore keeps such
 * a document in a file under the config home. A value written outside a batch is in the file when
 * the call returns, so other processes can read it, while StoreBatch holds several reads and
 * writes together as one update. The last tests run child processes to show both.
 */
#include "settings/settings_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/child_processes.h"
#include "support/config_home.h"

namespace kelvane {
namespace {

using test::ReadWholeFile;
using test::RunInChild;
using test::RunInChildren;
using test::ScopedConfigHome;
using test::WriteWholeFile;

TEST(StoreDocument, ValuesComeBackExactly) {
    // Each value holds something the format itself uses or could lose: blanks at the ends, quotes,
    // line breaks, backslashes, a NUL, or bytes that are not UTF-8. The NUL text needs its length,
    // 3 + 1 + 6 = 10, or it would end at the NUL.
    const std::string values[] = {
        "",
        "plain",
        " leading blank",
        "trailing blank ",
        "\ttab\t",
        "\"quoted\"",
        "'single'",
        "line\r\nbreak",
        "lone\nLF and lone\rCR",
        "a=b;c # d",
        "[not a section]",
        "back\\slash\\n literal",
        "C:\\out\\list.csv",
        std::string("nul\0inside", 10),
        "\"",
        "\\",
        "\xff\xfe not UTF-8 \x82\xa0",
        "ファイル名|パス名|サイズ（バイト）|更新日時|",
        std::string(100000, 'x'),
    };
    StoreDocument doc;
    for (size_t i = 0; i < std::size(values); ++i)
        ASSERT_TRUE(doc.Set("S", "k" + std::to_string(i), values[i]));
    StoreDocument back = StoreDocument::Parse(doc.Format());
    for (size_t i = 0; i < std::size(values); ++i) {
        const std::string* v = back.Find("S", "k" + std::to_string(i));
        // The next line reads through the pointer, so a missing key has to end the test here.
        ASSERT_NE(v, nullptr) << i;
        EXPECT_EQ(*v, values[i]) << i;
    }
}

TEST(StoreDocument, PlainValuesStandAsTheyAreAndKeysKeepCreationOrder) {
    StoreDocument doc;
    doc.Set("Settings", "WildCard", "*.*");
    doc.Set("Settings", "Append", "False");
    doc.Set("Tool", "Name1", "x");
    doc.Set("settings", "WILDCARD", "*.txt");  // names match regardless of case
    // The second write to WildCard changes the value only; the first spelling of section and key
    // and their place in the order stay.
    EXPECT_EQ(doc.Format(), "[Settings]\nWildCard=*.txt\nAppend=False\n\n[Tool]\nName1=x\n");
    StoreValues expected{{"WildCard", "*.txt"}, {"Append", "False"}};
    EXPECT_EQ(StoreDocument::Parse(doc.Format()).Section("SETTINGS"), expected);
}

TEST(StoreDocument, ReadsBadTextAsFarAsItIsValid) {
    struct Case {
        std::string text;
        StoreValues expected;
    };
    // The text with control bytes has 19 bytes: 8 for "[S]" and a=1, 3 for the control bytes, 8
    // for the rest. Reading ends at the NUL, so b is not found. Elsewhere a bad line costs only
    // itself, keys above the first valid section line are dropped, and the first of two equal keys
    // counts.
    const Case cases[] = {
        {"[S]\na=1\nb=2", {{"a", "1"}, {"b", "2"}}},  // no final line end
        {"[S]\r\na=1\r\n", {{"a", "1"}}},             // CR LF
        {std::string("[S]\na=1\n\0\x01\x02[S]\nb=2\n", 19), {{"a", "1"}}},
        // A quote that opens no escaped form: the value as written.
        {"[S]\na=1\nb=\"cut sho", {{"a", "1"}, {"b", "\"cut sho"}}},
        {"[S]\na=\"x\"junk\nc=3\n", {{"a", "\"x\"junk"}, {"c", "3"}}},
        {"[S]\np=\"%1\" -x\n", {{"p", "\"%1\" -x"}}},
        {"junk before\n=novalue\n[S]\nno equals sign\na=1\na=2\n", {{"a", "1"}}},
        {"[S\na=1\n[S]\n" + std::string(1 << 20, 'y') + "\nb=2\n", {{"b", "2"}}},
        {"\x89PNG\r\n\x1a\n\xff\xd8", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        // The section is asked for by name, so text with no [S] in it gives an empty list and not
        // an error.
        EXPECT_EQ(StoreDocument::Parse(c.text).Section("S"), c.expected) << c.text;
        // What was read is what the next save keeps.
        EXPECT_EQ(StoreDocument::Parse(StoreDocument::Parse(c.text).Format()).Section("S"),
                  c.expected)
            << c.text;
    }
}

TEST(StoreDocument, RefusesNamesTheFileCannotHold) {
    StoreDocument doc;
    // Written as they are, these names could not be told from other parts of the file when read
    // back: "=" would end the key early, a line break would split it, and a leading blank would be
    // lost.
    for (const char* bad : {"", "a=b", "[x", "a]", ";c", "#c", " a", "a\nb"})
        EXPECT_FALSE(doc.Set("S", bad, "v")) << bad;
    EXPECT_TRUE(doc.Empty());
}

class SettingsStoreTest : public ::testing::Test {
protected:
    ScopedConfigHome home;
    // home has to be declared first, because the path is worked out while store is being built and
    // depends on the config home in force at that moment.
    SettingsStore store{SettingsStore::DefaultFilePath()};
};

TEST_F(SettingsStoreTest, LivesUnderTheConfigHome) {
    // store keeps the path it was built with, while DefaultFilePath looks at the environment again
    // on each call below.
    EXPECT_EQ(store.FilePath(), home.StoreFile());
    ::unsetenv("XDG_CONFIG_HOME");
    const char* homeDir = std::getenv("HOME");
    if (homeDir && *homeDir) {
        EXPECT_EQ(SettingsStore::DefaultFilePath(),
                  std::string(homeDir) + "/.config/kelvane/settings.ini");
    }
    ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    // The XDG rules allow only absolute paths in this variable, so a relative one is ignored.
    EXPECT_NE(SettingsStore::DefaultFilePath(), "relative/ignored/kelvane/settings.ini");
}

TEST_F(SettingsStoreTest, ReadsDefaultsOnlyForMissingKeys) {
    EXPECT_EQ(store.ReadValue("Settings", "WildCard", "*.*"), "*.*");
    EXPECT_FALSE(std::filesystem::exists(home.StoreFile()));  // reading makes nothing
    store.WriteValue("Settings", "Folder", "");
    // A key stored with an empty value is present, so the default is not used. This differs from
    // cIni, where empty counts as missing.
    EXPECT_EQ(store.ReadValue("Settings", "Folder", "default"), "");
    EXPECT_EQ(store.ReadValue("Other", "Folder", "default"), "default");
    EXPECT_TRUE(store.ReadSection("Missing").empty());
    store.WriteValue("Settings", "Folder", "/data");
    EXPECT_EQ(store.ReadValue("Settings", "Folder", ""), "/data");
    struct stat st;
    ASSERT_EQ(::stat(home.StoreFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // paths of the user's stay the user's
}

TEST_F(SettingsStoreTest, DeletesValuesAndSections) {
    store.WriteValue("Tool", "Name1", "a");
    store.WriteValue("Tool", "Name2", "b");
    store.WriteValue("Settings", "DBSoft", "/usr/bin/db");
    store.DeleteValue("Settings", "DBSoft");
    EXPECT_EQ(store.ReadValue("Settings", "DBSoft", "gone"), "gone");
    EXPECT_TRUE(store.RemoveSection("Tool"));
    EXPECT_TRUE(store.RemoveSection("Tool"));  // missing: no error
    EXPECT_TRUE(store.ReadSection("Tool").empty());
}

TEST_F(SettingsStoreTest, RemoveAllDeletesFileAndFolderAndFailsWhenNothingIsThere) {
    // False here means that there was nothing to remove, which callers must not confuse with a
    // removal that went wrong halfway.
    EXPECT_FALSE(store.RemoveAll());  // first start: nothing stored yet
    store.WriteValue("Settings", "Folder", "/data");
    EXPECT_TRUE(store.RemoveAll());
    EXPECT_FALSE(std::filesystem::exists(home.path() + "/kelvane"));
    EXPECT_EQ(store.ReadValue("Settings", "Folder", "none"), "none");
    EXPECT_FALSE(store.RemoveAll());
    // A folder with other files in it stays.
    store.WriteValue("Settings", "Folder", "/data");
    WriteWholeFile(home.path() + "/kelvane/notes.txt", "mine");
    // The foreign file keeps the folder in place, and the call still counts as a success.
    EXPECT_TRUE(store.RemoveAll());
    EXPECT_TRUE(std::filesystem::exists(home.path() + "/kelvane/notes.txt"));
}

TEST_F(SettingsStoreTest, FailsQuietlyWhenTheFolderCannotBeMade) {
    // With a plain file under that name the folder cannot be created, so the write reports false
    // and the read falls back to its default.
    WriteWholeFile(home.path() + "/kelvane", "a file where the folder should be");
    EXPECT_FALSE(store.WriteValue("Settings", "Folder", "/data"));
    EXPECT_EQ(store.ReadValue("Settings", "Folder", "d"), "d");
}

TEST_F(SettingsStoreTest, JunkFileReadsAsFarAsValidAndIsRepairedByTheNextWrite) {
    std::filesystem::create_directories(home.path() + "/kelvane");
    // The length carries the NUL along: 22 bytes of valid text, the three junk bytes and the first
    // three of " garbage" make 28.
    WriteWholeFile(home.StoreFile(), std::string("[Settings]\nFolder=/ok\n\0\xff\xfe garbage", 28));
    EXPECT_EQ(store.ReadValue("Settings", "Folder", ""), "/ok");
    store.WriteValue("Settings", "WildCard", "*.txt");
    // A write formats what was parsed and not the old bytes, so whatever stood behind the NUL is
    // gone.
    EXPECT_EQ(ReadWholeFile(home.StoreFile()), "[Settings]\nFolder=/ok\nWildCard=*.txt\n");
}

TEST_F(SettingsStoreTest, OneProcessReadsWhatAnotherWrote) {
    // A failed expectation in the child would not reach this process by itself, so the exit code
    // carries the result.
    ASSERT_EQ(RunInChild([&] {
                  SettingsStore other(SettingsStore::DefaultFilePath());
                  other.WriteValue("FolderHistory", "0", "/from child");
                  return 0;
              }),
              0);
    // store was built before the child wrote, so this fails if it answers from a copy made
    // earlier.
    EXPECT_EQ(store.ReadValue("FolderHistory", "0", ""), "/from child");
    store.WriteValue("FolderHistory", "1", "/from parent");
    EXPECT_EQ(RunInChild([&] {
                  SettingsStore other(SettingsStore::DefaultFilePath());
                  return other.ReadSection("FolderHistory").size() == 2 ? 0 : 1;
              }),
              0);
}

TEST_F(SettingsStoreTest, TheLockKeepsConcurrentUpdatesApart) {
    // Each process increments one counter many times, each increment a
    // read-modify-write in one batch: with the lock no increment is lost.
    constexpr int kProcesses = 4, kIncrements = 50;
    const auto codes = RunInChildren(kProcesses, [](int p) {
        SettingsStore mine(SettingsStore::DefaultFilePath());
        for (int i = 0; i < kIncrements; ++i) {
            // The batch must be opened before the read. If two processes both read 7 outside the
            // lock, both would store 8 and one increment would be lost.
            StoreBatch batch(mine, SettingsStore::BatchKind::ReadWrite);
            int n = std::stoi(mine.ReadValue("Count", "n", "0"));
            mine.WriteValue("Count", "n", std::to_string(n + 1));
            mine.WriteValue("Count", "by" + std::to_string(p), std::to_string(i + 1));
            if (!batch.Commit()) return 1;
        }
        return 0;
    });
    for (int code : codes) EXPECT_EQ(code, 0);
    EXPECT_EQ(store.ReadValue("Count", "n", ""), std::to_string(kProcesses * kIncrements));
    // The counter n and one "by" key for each process: 4 + 1 = 5. A missing key would mean that
    // one process wrote over the work of another.
    EXPECT_EQ(store.ReadSection("Count").size(), size_t(kProcesses + 1));
    // No temporary file is left beside the store.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.path() + "/kelvane"),
                            std::filesystem::directory_iterator()),
              1);
}

}  // namespace
}  // namespace kelvane
