/*
 * Pins the ordered list of column heads and the lookups around it. BuildHeadCatalog turns four
 * capability flags into that list, and CategoryOfHead works from the list and an index into it.
 * The short-name lookups are tested as inverses of each other over the whole list, ResolveHead
 * over current, legacy and unknown names. Sizes and positions are literal numbers, so adding or
 * removing a head means changing them here too.
 */
#include "heads/head_catalog.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kelvane {
namespace {

TEST(HeadCatalog, OffersEveryHeadWhenEveryCapabilityHolds) {
    auto catalog = BuildHeadCatalog(CapabilityFlags{});
    ASSERT_EQ(catalog.size(), 93u);
    EXPECT_EQ(catalog.front(), "ファイル名");
    EXPECT_EQ(catalog[18], "圧縮されたサイズ（バイト）");
    EXPECT_EQ(catalog.back(), "Office文書のカスタムプロパティ");
}

// The short names are typed by users and written in their scripts: each
// head has one, lower-case ASCII, none shared, and the documented ones stay.
TEST(HeadCatalog, EveryHeadHasItsOwnShortAsciiName) {
    std::vector<std::string_view> seen;
    for (const auto& head : BuildHeadCatalog(CapabilityFlags{})) {
        const std::string_view ascii = AsciiHeadName(head);
        ASSERT_FALSE(ascii.empty()) << head;
        EXPECT_TRUE(std::all_of(ascii.begin(), ascii.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        })) << ascii;
        // Counted before the push below; the other way round each name would find itself.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), ascii), 0) << ascii;
        seen.push_back(ascii);
        EXPECT_EQ(HeadOfAsciiName(ascii), std::optional<std::string_view>(head));
    }
    const std::pair<const char*, const char*> documented[] = {
        {"name", "ファイル名"},
        {"full-path", "ファイル名（フルパス）"},
        {"size", "サイズ（バイト）"},
        {"modified", "更新日時"},
        {"md5", "MD5"},
        {"sha1", "SHA"},
        {"sha256", "SHA256"},
        {"office-title", "Office文書のタイトル"},
    };
    for (const auto& [ascii, head] : documented)
        EXPECT_EQ(HeadOfAsciiName(ascii), std::optional<std::string_view>(head)) << ascii;
    // Matching is exact and one-way: "Name" and "MD5" fail on case, "sha" because the short name
    // is "sha1", and a Japanese head is not a short name.
    for (const char* other : {"", "Name", "MD5", "パス名", "ファイル名", "sha"})
        EXPECT_FALSE(HeadOfAsciiName(other)) << other;
    EXPECT_EQ(AsciiHeadName("パス名"), "");  // legacy names have none
}

TEST(HeadCatalog, DropsGroupsWhoseCapabilityIsMissing) {
    // The groups do not overlap: the single flags cost 3, 7, 31 and 5 heads, together 46, and 93 -
    // 46 leaves the 47 of the last case.
    struct Case {
        CapabilityFlags flags;
        std::size_t size;
    } cases[] = {
        {{false, true, true, true}, 90},    {{true, false, true, true}, 86},
        {{true, true, false, true}, 62},    {{true, true, true, false}, 88},
        {{false, false, false, false}, 47},
    };
    for (const auto& c : cases) EXPECT_EQ(BuildHeadCatalog(c.flags).size(), c.size);
}

TEST(HeadCatalog, CategoriesFollowTheirOpeningHeads) {
    auto catalog = BuildHeadCatalog(CapabilityFlags{});
    auto categoryOf = [&](const std::string& name) {
        for (std::size_t i = 0; i < catalog.size(); ++i)
            if (catalog[i] == name) return CategoryOfHead(catalog, i);
        // No category is negative, so a head missing from the catalog fails the comparison.
        return -1;
    };
    EXPECT_EQ(categoryOf("MS-DOSファイル名（フルパス）"), 0);
    EXPECT_EQ(categoryOf("ファイルの種類"), 1);
    EXPECT_EQ(categoryOf("ボリュームシリアル番号"), 2);
    EXPECT_EQ(categoryOf("ファイルタイプ"), 3);
    EXPECT_EQ(categoryOf("セキュリティのプライマリグループ"), 4);
    EXPECT_EQ(categoryOf("ショートカットのアイコン"), 5);
    EXPECT_EQ(categoryOf("SHA"), 6);
    EXPECT_EQ(categoryOf("SHA256"), 6);
    // The search compares whole strings, so "SHA256" cannot be taken for "SHA"; the head after it
    // must be "SHA256".
    EXPECT_EQ(
        catalog[std::size_t(std::find(catalog.begin(), catalog.end(), "SHA") - catalog.begin()) +
                1],
        "SHA256");
    EXPECT_EQ(categoryOf("Office文書のマクロ"), 7);
}

TEST(HeadCatalog, ACategoryIsOfferedWithItsHeads) {
    struct Case {
        CapabilityFlags flags;
        bool shortcut, office;
    } cases[] = {
        {{}, true, true},
        {{true, false, true, true}, false, true},
        {{true, true, false, true}, true, false},
    };
    for (const auto& c : cases) {
        for (int n : {0, 1, 2, 3, 4, 6}) EXPECT_TRUE(CategoryOffered(n, c.flags)) << n;
        EXPECT_EQ(CategoryOffered(5, c.flags), c.shortcut);
        EXPECT_EQ(CategoryOffered(7, c.flags), c.office);
        // Categories run from 0 to 7, so 8 is the first number past the end.
        EXPECT_FALSE(CategoryOffered(8, c.flags));
    }
}

TEST(HeadCatalog, DispatchesLegacyNamesOfficePrefixAndUnknownNames) {
    EXPECT_NE(ResolveHead("パス名").entry, nullptr);
    EXPECT_EQ(ResolveHead("パス名").entry, ResolveHead("ディレクトリ名（フルパス）").entry);
    // The prefix alone decides: this name is not in the catalog and still goes to the Office
    // heads.
    EXPECT_TRUE(ResolveHead("Office文書の独自").isOffice);
    EXPECT_TRUE(ResolveHead("Office文書のタイトル").isOffice);
    EXPECT_FALSE(ResolveHead("ファイル名").isOffice);
    EXPECT_TRUE(ResolveHead("ファイルサイズ").Empty());
    EXPECT_TRUE(ResolveHead("ファイル名 ").Empty());  // exact comparison
    EXPECT_EQ(ChecksumKindOfHead("MD5"), ChecksumKind::MD5);
    EXPECT_EQ(ChecksumKindOfHead("md5"), std::nullopt);
    EXPECT_EQ(ChecksumKindOfHead("ファイル名"), std::nullopt);
}

}  // namespace
}  // namespace kelvane
