/*
 * Checks the version columns of a listing row against fixture files and against small tables of
 * numbers. The first test sends each head name through the row's dispatch and compares all the
 * values of a file at once, while the second calls the functions that turn flags, system and type
 * numbers into words. The last two drive a VersionCache with a reader of their own: one counts its
 * calls, the other hands out an altered block. Caching and the fallback between string tables are
 * thus tested without the catalog in between.
 */
#include "heads/version_heads.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "formats/pe_version.h"
#include "heads/format_files.h"
#include "heads/head_catalog.h"
#include "support/file_row.h"
#include "support/temp_tree.h"

namespace kelvane {
namespace {

std::string Fixture(const std::string& name) {
    return std::string(KELVANE_FIXTURES) + "/pe/" + name;
}

// The nineteen version heads in catalog order.
const char* const kHeads[] = {"会社名",
                              "説明",
                              "ファイルバージョン",
                              "内部名",
                              "著作権",
                              "正式ファイル名",
                              "製品名",
                              "製品バージョン",
                              "コメント",
                              "商標",
                              "プライベートビルド情報",
                              "スペシャルビルド情報",
                              "LegalTrademarks1",
                              "LegalTrademarks2",
                              "AssemblyVersion",
                              "言語",
                              "ファイルフラッグ",
                              "ファイルOS",
                              "ファイルタイプ"};

// Values of one row through the catalog's dispatch.
struct Row : test::FileRow {
    // Asks for each head in turn and leaves the empty values out. A head that a case does not list
    // is therefore asserted to be empty, not merely left unchecked.
    std::map<std::string, std::string> All(const std::string& path) {
        std::map<std::string, std::string> out;
        for (const char* h : kHeads) {
            auto v = Value(h, path);
            if (!v.empty()) out[h] = v;
        }
        return out;
    }
};

TEST(VersionHeads, ShowTheResourceOfEachFixture) {
    // Raw values from the fixtures' sources (generated/pe/src/*.rc,
    // EXPECTED.json, the PeNet and exiftool notes), turned into the heads'
    // words by the rules.
    struct Case {
        const char* file;
        // The complete result: one value too many fails the case just as a missing one does.
        std::map<std::string, std::string> want;
    } cases[] = {
        {"ja_debug_prerelease.exe",
         {{"会社名", "株式会社テスト"},  // from 041104B0, not the English table
          {"説明", "フィクスチャ用テストプログラム"},
          {"ファイルバージョン", "1.2.3.4-ja"},
          {"内部名", "ja_debug_prerelease"},
          {"著作権", "Copyright (C) 2024 テスト"},
          {"正式ファイル名", "ja_debug_prerelease.exe"},
          {"製品名", "テスト製品"},
          {"製品バージョン", "5.6.7.8-ja"},
          {"コメント", "Comment only in 040904E4"},  // fallback table
          {"商標", "TM テスト"},
          {"プライベートビルド情報", "private build by fixture"},
          {"スペシャルビルド情報", "special build by fixture"},
          {"LegalTrademarks1", "Trademark one"},
          {"LegalTrademarks2", "Trademark two"},
          {"AssemblyVersion", "9.8.7.6"},
          {"言語", "日本語"},
          {"ファイルフラッグ", "DEBUG PRERELEASE"},
          {"ファイルOS", "NT-WIN32"},
          {"ファイルタイプ", "application"}}},
        // windres -c 65001 stored LegalCopyright ("\251 2024 ...", not valid
        // UTF-8) as the empty string, so the file holds no copyright text.
        // The line break of Comments stays in the value; the list writer
        // replaces it.
        {"en_release_1252.dll",
         {{"会社名", "Fixture Software Ltd."},
          {"説明", "Release DLL, 0409/04E4 only"},
          {"ファイルバージョン", "10.0.0.1"},
          {"内部名", "en_release_1252"},
          {"正式ファイル名", "en_release_1252.dll"},
          {"製品名", "Fixture Suite"},
          {"製品バージョン", "10.0"},
          {"コメント", "first line\r\nsecond line"},
          {"言語", "英語 (米国)"},
          {"ファイルフラッグ", "UNKNOWN"},
          {"ファイルタイプ", "DLL"}}},  // dwFileOS 0x4 alone has no word
        {"no_translation.exe",
         {{"会社名", "No Translation Inc."},
          {"説明", "Strings only in 04090000, no VarFileInfo"},
          {"ファイルバージョン", "0.9"},
          {"製品名", "NoTrans"},
          {"ファイルフラッグ", "DEBUG"},  // flags 0x3 under mask 0x1
          {"ファイルOS", "DOS-WIN32"},
          {"ファイルタイプ", "Static-Link Library"}}},
        {"driver_subtype11_allflags.dll",
         {{"会社名", "Driver Fixture"},
          {"説明", "VFT_DRV with subtype 11, all six flag bits plus 0x40"},
          {"ファイルバージョン", "3.11"},
          {"プライベートビルド情報", "pb"},
          {"スペシャルビルド情報", "sb"},
          {"言語", "英語 (米国)"},
          {"ファイルフラッグ", "DEBUG PRERELEASE PATCHED PRIVATEBUILD INFOINFERRED SPECIALBUILD"},
          {"ファイルOS", "UNKNOWN"},
          {"ファイルタイプ", "Driver"}}},
        {"driver_subtype0.exe",
         {{"会社名", "Driver Fixture"},
          {"説明", "VFT_DRV subtype 0, PATCHED, OS/2 16 PM16"},
          {"言語", "英語 (米国)"},
          {"ファイルフラッグ", "PATCHED"},
          {"ファイルOS", "OS/216-PM16"},
          {"ファイルタイプ", "Unknown"}}},
        {"font_subtype0.dll",  // flags 0x40 only: a bit without a word
         {{"会社名", "Font Fixture"},
          {"説明", "VFT_FONT subtype 0, flags 0x40 only, OS/2 32 PM32"},
          {"言語", "英語 (米国)"},
          {"ファイルOS", "OS/232-PM32"},
          {"ファイルタイプ", "Font"}}},
        {"trans_fallback.exe",  // 0411/04B0 has no table: 040904E4, then 04090000
         {{"会社名", "Fallback 040904E4"},
          {"説明", "Translation 0411/04B0 has no table; 040904E4 and 04090000 exist"},
          {"製品名", "Only in 04090000"},
          {"言語", "日本語"},
          {"ファイルフラッグ", "PRIVATEBUILD"},
          {"ファイルOS", "DOS-WIN16"},
          {"ファイルタイプ", "Virtual Device"}}},
        {"exiftool_EXE.exe",  // dwFileOS 0x4: Win32 alone
         {{"会社名", "Phil Harvey"},
          {"説明", "ExifTool EXE Test File"},
          {"ファイルバージョン", "1.2.3.4b"},
          {"内部名", "Skippy the wonder cow"},
          {"著作権", "Copyright (c) 2008"},
          {"正式ファイル名", "EXE.exe"},
          {"製品名", "This is not a product"},
          {"製品バージョン", "5.6.7.8b"},
          {"商標", "none"},
          {"言語", "英語 (米国)"},
          {"ファイルフラッグ", "DEBUG"},
          {"ファイルタイプ", "application"}}},
        // .NET: strings in 000004B0, the "Assembly Version" key with a blank.
        {"penet_NetFrameworkConsole.exe",
         {{"説明", "NetFrameworkConsole"},
          {"ファイルバージョン", "1.0.0.0"},
          {"内部名", "NetFrameworkConsole.exe"},
          {"著作権", "Copyright ©  2017"},
          {"正式ファイル名", "NetFrameworkConsole.exe"},
          {"製品名", "NetFrameworkConsole"},
          {"製品バージョン", "1.0.0.0"},
          {"AssemblyVersion", "1.0.0.0"},
          {"言語", "言語ニュートラル"},
          {"ファイルフラッグ", "UNKNOWN"},
          {"ファイルタイプ", "application"}}},
        {"no_version.exe", {}},
        {"penet_filezilla_dll_without_Version.dll", {}},
        {"MANIFEST.tsv", {}},  // a text file
    };
    // One row serves all the files in turn. The cases at the end expect an empty map, so a value
    // held over from an earlier path would show there.
    Row row;
    for (const auto& c : cases) EXPECT_EQ(row.All(Fixture(c.file)), c.want) << c.file;
    // The path of the folder itself, which is no file to read a resource from: each head has to
    // come out empty here too.
    EXPECT_EQ(row.All(std::string(KELVANE_FIXTURES) + "/pe"),
              (std::map<std::string, std::string>{}));
}

TEST(VersionHeads, FixedFieldWords) {
    // Only bits set in both flags and mask count: 0x3 under 0x1 leaves 0x1, hence DEBUG alone.
    // Nothing left reads UNKNOWN, but a bit without a word is dropped silently, so 0x40 gives an
    // empty text and 0xC1 just DEBUG.
    struct Flags {
        uint32_t flags, mask;
        const char* text;
    } flags[] = {
        {0x0, 0x3F, "UNKNOWN"},
        {0x3, 0x3F, "DEBUG PRERELEASE"},
        {0x3, 0x1, "DEBUG"},
        {0x3, 0x0, "UNKNOWN"},  // nothing within the mask
        {0x24, 0x3F, "PATCHED SPECIALBUILD"},
        {0x40, 0xFF, ""},
        {0xC1, 0xFF, "DEBUG"},
    };
    for (const auto& f : flags) EXPECT_EQ(FileFlagsText(f.flags, f.mask), f.text) << f.flags;

    // The number has to match as a whole. 0x40004 has a word, but neither 0x40000 nor 0x4, its two
    // halves, has one, and the mixture 0x50004 has none either. These give an empty text; UNKNOWN
    // is kept for 0.
    struct Os {
        uint32_t os;
        const char* text;
    } oses[] = {{0, "UNKNOWN"},
                {0x10001, "DOS-WIN16"},
                {0x10004, "DOS-WIN32"},
                {0x40004, "NT-WIN32"},
                {0x20002, "OS/216-PM16"},
                {0x30003, "OS/232-PM32"},
                {0x4, ""},
                {0x40000, ""},
                {0x50004, ""}};
    for (const auto& o : oses) EXPECT_EQ(FileOsText(o.os), o.text) << o.os;

    // The subtype counts for types 3 and 4 and is ignored for type 1, where 5 still gives
    // application. A subtype without a word falls back to the plain name, so 11 gives Driver and 4
    // gives Font. Subtype 0 differs between the two: Unknown for a driver, Font for a font.
    struct Type {
        uint32_t type, subtype;
        const char* text;
    } types[] = {
        {0, 0, "Unknown"},
        {1, 5, "application"},
        {2, 0, "DLL"},
        {3, 0, "Unknown"},
        {3, 1, "printer driver"},
        {3, 7, "system driver"},
        {3, 10, "communications driver"},
        {3, 11, "Driver"},
        {3, 0xFFFFFFFF, "Driver"},
        {4, 0, "Font"},
        {4, 1, "Raster Font"},
        {4, 2, "Vector Font"},
        {4, 3, "TrueType Font"},
        {4, 4, "Font"},
        {5, 0, "Virtual Device"},
        {6, 0, "Unknown"},
        {7, 0, "Static-Link Library"},
        {8, 0, "Unknown"},
    };
    for (const auto& t : types) EXPECT_EQ(FileTypeText(t.type, t.subtype), t.text) << t.type;
}

// Counts the reads behind a cache.
struct CountingReader {
    // Points at the test's own counter, so that a copy of the reader inside the cache still counts
    // there.
    int* reads;
    Result<std::vector<uint8_t>> operator()(const std::string& path) const {
        // Allowed in a const operator, because constness covers the pointer and not the int behind
        // it.
        ++*reads;
        return ReadVersionBlockFile(path);
    }
};

TEST(VersionHeads, OneReadPerRowWhateverTheHeads) {
    int reads = 0;
    VersionCache cache(CountingReader{&reads});
    const std::string ja = Fixture("ja_debug_prerelease.exe");
    const std::string en = Fixture("en_release_1252.dll");
    // Fixed heads first, then strings: one read; and strings first: one read.
    EXPECT_EQ(cache.GetFixedVersionInfo(ja, FixedVersionField::Type), "application");
    EXPECT_EQ(cache.GetVersionString(ja, "CompanyName"), "株式会社テスト");
    EXPECT_EQ(cache.GetVersionLanguage(ja), "日本語");
    EXPECT_EQ(cache.GetFixedVersionInfo(ja, FixedVersionField::Flags), "DEBUG PRERELEASE");
    // Four heads of three kinds have been answered by now, and the first of them paid for the
    // read.
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(cache.GetVersionString(en, "CompanyName"), "Fixture Software Ltd.");
    EXPECT_EQ(cache.GetVersionString(en, "Comments"), "first line\r\nsecond line");
    EXPECT_EQ(cache.GetFixedVersionInfo(en, FixedVersionField::Type), "DLL");
    EXPECT_EQ(reads, 2);
    // A file without a resource is asked once per row too.
    const std::string none = Fixture("no_version.exe");
    EXPECT_EQ(cache.GetVersionString(none, "CompanyName"), "");
    EXPECT_EQ(cache.GetVersionLanguage(none), "");
    EXPECT_EQ(cache.GetFixedVersionInfo(none, FixedVersionField::Os), "");
    // From 2 to 3: the three empty answers share one read. The cache has to remember that a file
    // was read and held nothing, and must not take an empty result for a file still to be read.
    EXPECT_EQ(reads, 3);
}

TEST(VersionHeads, EmptyTranslationListFallsBackForEveryHead) {
    // trans_fallback.exe with its Translation value cut to length 0: the head
    // that loads the cache looks in the fixed tables like the ones after it.
    auto block = ReadVersionBlockFile(Fixture("trans_fallback.exe"));
    // The bytes are changed in place below, which needs a block that was really read.
    ASSERT_TRUE(block.ok());
    const std::u16string key = u"Translation";
    auto& bytes = block.value();
    std::size_t at = std::string::npos;
    // The key with its NUL (the description also holds the word).
    for (std::size_t i = 0; i + key.size() * 2 + 2 <= bytes.size(); ++i) {
        // The key is UTF-16 with the low byte first. Its 11 units take 22 bytes, so the NUL lies
        // at i + 22 and i + 23, and the loop's bound keeps both inside the block. In the
        // description a blank follows the word, so that place fails here.
        bool same = bytes[i + key.size() * 2] == 0 && bytes[i + key.size() * 2 + 1] == 0;
        for (std::size_t k = 0; k < key.size() && same; ++k)
            same = bytes[i + 2 * k] == key[k] && bytes[i + 2 * k + 1] == 0;
        if (same) {
            at = i;
            break;
        }
    }
    // Without a hit the index below would lie far outside the block.
    ASSERT_NE(at, std::string::npos);
    // Three 16-bit fields stand directly before the key: wLength at - 6, wValueLength at - 4 and
    // wType at - 2. Only the length becomes 0; the value's bytes stay where they are, so no other
    // offset moves.
    bytes[at - 4] = bytes[at - 3] = 0;  // wValueLength
    // The path is ignored, so "x" need not exist. The lambda refers to block and returns a copy of
    // it, so block has to live as long as the cache may read.
    VersionCache cache([&](const std::string&) { return block; });
    EXPECT_EQ(cache.GetVersionString("x", "CompanyName"), "Fallback 040904E4");
    // Strings have fixed tables to fall back on, the language has none: without a translation
    // entry it stays empty.
    EXPECT_EQ(cache.GetVersionLanguage("x"), "");
    // ProductName exists only in the second fallback table, so the search has to go on past
    // 040904E4 for each string separately.
    EXPECT_EQ(cache.GetVersionString("x", "ProductName"), "Only in 04090000");
}

}  // namespace
}  // namespace kelvane
