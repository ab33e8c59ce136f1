/*
 * Checks the seven shortcut columns from two sides: through a row lookup that goes from column
 * title and path to text, and directly on ShortcutCache with a reader that counts its calls. Real
 * fixture files supply the shortcuts, and copies in a temporary tree are used where the file name
 * itself decides the outcome. Whatever is not a readable shortcut is expected to give empty texts,
 * not an error.
 */
#include "heads/shortcut_heads.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "heads/format_files.h"
#include "heads/head_catalog.h"
#include "support/file_row.h"
#include "support/temp_tree.h"

namespace kelvane {
namespace {

std::string Fixture(const std::string& name) {
    return std::string(KELVANE_FIXTURES) + "/lnk/" + name;
}

// The order gives each position in the expected lists its meaning, from the link target at 0 to
// the icon at 6. Reordering the titles means reordering every list, and the lone [0] lookup on
// A.LNK too.
const char* const kHeads[] = {
    "ショートカットのリンク先",       "ショートカットの引数",
    "ショートカットのコメント",       "ショートカットのショートカットキー",
    "ショートカットの実行時の大きさ", "ショートカットの作業フォルダ",
    "ショートカットのアイコン"};

// Asks one path for all the titles in turn, so a single comparison covers the whole row.
struct Row : test::FileRow {
    std::vector<std::string> All(const std::string& path) {
        std::vector<std::string> out;
        for (const char* h : kHeads) out.push_back(Value(h, path));
        return out;
    }
};

using Values = std::vector<std::string>;

TEST(ShortcutHeads, ShowTheSevenPropertiesOfEachShortcut) {
    struct Case {
        const char* file;
        Values want;
    } cases[] = {
        {"ez_local_file_exec.lnk",
         {"D:\\Devl.Net\\@Perso\\Shellify\\ShellifyTool\\bin\\Debug\\ShellifyTool.exe",
          "argument1 argument2 argument3", "ExecTesting", "Ctrl+Shift+G", "通常のウィンドウ",
          "D:\\Devl.Net\\@Perso\\Shellify\\ShellifyTool\\bin\\Debug",
          "%SystemRoot%\\system32\\SHELL32.dll,27"}},
        {"ez_vista_migwiz_maximized.lnk",
         {"D:\\Windows\\System32\\migwiz\\migwiz.exe", "",
          "@%windir%\\system32\\migwiz\\MIGUIRes.dll,-12023", "", "最大化",
          "%SystemRoot%\\system32\\migwiz", "%SystemRoot%\\system32\\migwiz\\migwiz.exe,0"}},
        {"ez_win10_snagit_minimized.lnk",
         {"C:\\Program Files (x86)\\TechSmith\\Snagit 12\\Snagit32.exe", "",
          "Capture from your screen", "", "最小化",
          "C:\\Program Files (x86)\\TechSmith\\Snagit 12\\", ",0"}},
        // No arguments: that head is empty, the others as usual.
        {"lp3_microsoft_example.lnk",
         {"C:\\test\\a.txt", "", "", "", "通常のウィンドウ", "C:\\test", ",0"}},
        {"env_only_target.lnk",
         {"%SystemRoot%\\system32\\WindowsPowerShell\\v1.0\\powershell.exe", "", "", "",
          "通常のウィンドウ", "%HOMEDRIVE%%HOMEPATH%",
          "%SystemRoot%\\system32\\WindowsPowerShell\\v1.0\\powershell.exe,0"}},
        {"MANIFEST.tsv", Values(7)},
    };
    // One Row serves every case, so a value left over from the previous path would show up as a
    // mismatch.
    Row row;
    for (const auto& c : cases) EXPECT_EQ(row.All(Fixture(c.file)), c.want) << c.file;
    EXPECT_EQ(row.All(std::string(KELVANE_FIXTURES) + "/lnk"), Values(7));
}

TEST(ShortcutHeads, OnlyNamesEndingInLnkAreShortcuts) {
    test::TempTree dir;
    Row row;
    const std::string source = Fixture("lp3_microsoft_example.lnk");
    // The bytes are a valid shortcut in all three copies; only the name differs. "lnk" has no dot
    // and so no extension, while "A.LNK" shows that case is ignored.
    EXPECT_EQ(row.All(dir.Copy(source, "a.txt")), Values(7));
    EXPECT_EQ(row.All(dir.Copy(source, "lnk")), Values(7));
    EXPECT_EQ(row.All(dir.Copy(source, "A.LNK"))[0], "C:\\test\\a.txt");
    // A ".lnk" that is not a shortcut at all, or a directory.
    dir.Folder("folder.lnk");
    EXPECT_EQ(row.All(dir.Path("folder.lnk")), Values(7));
    // The reader itself reports failure for a directory, which the row above shows only as empty
    // texts.
    EXPECT_EQ(ReadShellLinkFile(dir.Path("folder.lnk")).ok(), false);
    // Here the name passes and the contents do not, the reverse of the a.txt copy.
    EXPECT_EQ(row.All(dir.Copy(Fixture("MANIFEST.tsv"), "text.lnk")), Values(7));
}

// Counts the reads behind a cache.
struct CountingReader {
    // A pointer lets the const call operator count, and a copy of the reader still adds to the
    // test's own variable. That variable has to outlive the cache.
    int* reads;
    Result<formats::ShellLink> operator()(const std::string& path) const {
        ++*reads;
        return ReadShellLinkFile(path);
    }
};

TEST(ShortcutHeads, OneReadPerRowAndTheLastPathIsKept) {
    int reads = 0;
    ShortcutCache cache(CountingReader{&reads});
    const std::string a = Fixture("ez_local_file_exec.lnk");
    const std::string b = Fixture("lp3_sample11.lnk");
    for (auto head : {ShortcutHead::Target, ShortcutHead::Arguments, ShortcutHead::Description,
                      ShortcutHead::Hotkey, ShortcutHead::WindowStyle, ShortcutHead::WorkingFolder,
                      ShortcutHead::IconLocation})
        cache.GetShortcutProperty(a, head);
    // Seven different properties of one path cost a single read, so what is kept is the parsed
    // shortcut, not one text.
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(cache.GetShortcutProperty(b, ShortcutHead::Arguments), "no_ipcheck");
    EXPECT_EQ(reads, 2);
    // The next head of the same row reuses the shortcut.
    EXPECT_EQ(cache.GetShortcutProperty(b, ShortcutHead::WorkingFolder),
              "C:\\AnonymusBrowser-v2.0");
    EXPECT_EQ(reads, 2);
    // A failure is kept too: the path with no shortcut, read once.
    const std::string text = Fixture("MANIFEST.tsv");
    EXPECT_EQ(cache.GetShortcutProperty(text, ShortcutHead::Target), "");
    EXPECT_EQ(cache.GetShortcutProperty(text, ShortcutHead::IconLocation), "");
    // One read each for a, b and the text file; the second question about the failed path added
    // none.
    EXPECT_EQ(reads, 3);
}

// Only exact values have a word: 2, between two known ones, gives the empty text and is not
// rounded to a neighbour.
TEST(ShortcutHeads, WindowStyleWords) {
    EXPECT_EQ(WindowStyleText(1), "通常のウィンドウ");
    EXPECT_EQ(WindowStyleText(3), "最大化");
    EXPECT_EQ(WindowStyleText(7), "最小化");
    EXPECT_EQ(WindowStyleText(2), "");
    EXPECT_EQ(WindowStyleText(0), "");
}

}  // namespace
}  // namespace kelvane
