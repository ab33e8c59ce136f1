#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "heads/security_heads.h"
#include "heads/type_volume_heads.h"
#include "support/temp_tree.h"

namespace kelvane {
namespace {

os::DirEntry Entry(const char* name, uint32_t mode) {
    os::DirEntry e;
    e.name = name;
    e.mode = mode;
    if (S_ISDIR(mode)) e.attributes = os::kAttrDirectory;
    return e;
}

// Descriptions come from the installed MIME database in the user's language;
// a fresh cache keeps none read in another language.
TEST(FileType, JapaneseDescriptionsByNameAndKind) {
    const char* old = std::getenv("LANGUAGE");
    std::string saved = old ? old : "";
    setenv("LANGUAGE", "ja", 1);
    struct Case {
        os::DirEntry entry;
        const char* type;
    } cases[] = {
        {Entry("folder.txt", S_IFDIR | 0755), "フォルダー"},  // the folder type, whatever the name
        {Entry("READ.TXT", S_IFREG | 0644), "平文テキストドキュメント"},  // case does not matter
        {Entry("photo.jpg", S_IFREG | 0644), "JPEG 画像"},
        {Entry("pipe", S_IFIFO | 0644), "パイプ"},
    };
    // Where the name says nothing the first bytes decide, as in the file
    // manager; a file that cannot be read keeps what the name gives.
    test::TempTree dir;
    test::WriteWholeFile(dir.Root() + "/copyright", "Format: text\nFiles: *\n");
    test::WriteWholeFile(dir.Root() + "/lib.dll", std::string("MZ\x90\0\3\0\0\0", 8));
    test::WriteWholeFile(dir.Root() + "/.profile", "");
    struct Sniffed {
        os::DirEntry entry;
        std::string path;
        const char* type;
    } sniffed[] = {
        {Entry("copyright", S_IFREG | 0644), dir.Root() + "/copyright", "平文テキストドキュメント"},
        {Entry("lib.dll", S_IFREG | 0644), dir.Root() + "/lib.dll", "DOS/Windows 実行ファイル"},
        {Entry(".profile", S_IFREG | 0644), dir.Root() + "/.profile", "平文テキストドキュメント"},
        {Entry("gone", S_IFREG | 0644), dir.Root() + "/gone", "不明"},
        {Entry("dangling", S_IFLNK | 0777), dir.Root() + "/dangling", "シンボリックリンク"},
    };
    os::TypeDescriptions descriptions;
    for (const auto& c : cases)
        EXPECT_EQ(GetFileTypeName(c.entry, {}, descriptions), c.type) << c.entry.name;
    for (const auto& c : sniffed)
        EXPECT_EQ(GetFileTypeName(c.entry, c.path, descriptions), c.type) << c.entry.name;
    if (old)
        setenv("LANGUAGE", saved.c_str(), 1);
    else
        unsetenv("LANGUAGE");
}

TEST(Security, OwnerAndGroupNamesEachEmptyWithoutAnAccount) {
    AccountNames names;
    os::DirEntry e = Entry("f", S_IFREG | 0644);
    e.uid = 0;
    e.gid = 0;
    EXPECT_EQ(GetSecurityName(e, SecurityHead::Owner, names), "root");
    EXPECT_EQ(GetSecurityName(e, SecurityHead::Group, names), "root");
    // The group id has no account: only the group is empty.
    e.gid = 3999999999u;
    EXPECT_EQ(GetSecurityName(e, SecurityHead::Group, names), "");
    EXPECT_EQ(GetSecurityName(e, SecurityHead::Owner, names), "root");
    // Nothing known of the entry: both empty.
    os::DirEntry unknown;
    EXPECT_EQ(GetSecurityName(unknown, SecurityHead::Owner, names), "");
    EXPECT_EQ(GetSecurityName(unknown, SecurityHead::Group, names), "");
}

}  // namespace
}  // namespace kelvane
