#include "heads/head_catalog.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

TEST(HeadCatalog, OffersEveryHeadWhenEveryCapabilityHolds) {
    auto catalog = BuildHeadCatalog(CapabilityFlags{});
    ASSERT_EQ(catalog.size(), 92u);
    EXPECT_EQ(catalog.front(), "ファイル名");
    EXPECT_EQ(catalog[18], "圧縮されたサイズ（バイト）");
    EXPECT_EQ(catalog.back(), "Office文書のカスタムプロパティ");
}

TEST(HeadCatalog, DropsGroupsWhoseCapabilityIsMissing) {
    struct Case {
        CapabilityFlags flags;
        std::size_t size;
    } cases[] = {
        {{false, true, true, true}, 89},    {{true, false, true, true}, 85},
        {{true, true, false, true}, 61},    {{true, true, true, false}, 88},
        {{false, false, false, false}, 47},
    };
    for (const auto& c : cases) EXPECT_EQ(BuildHeadCatalog(c.flags).size(), c.size);
}

TEST(HeadCatalog, CategoriesFollowTheirOpeningHeads) {
    auto catalog = BuildHeadCatalog(CapabilityFlags{});
    auto categoryOf = [&](const std::string& name) {
        for (std::size_t i = 0; i < catalog.size(); ++i)
            if (catalog[i] == name) return CategoryOfHead(catalog, i);
        return -1;
    };
    EXPECT_EQ(categoryOf("MS-DOSファイル名（フルパス）"), 0);
    EXPECT_EQ(categoryOf("ファイルの種類"), 1);
    EXPECT_EQ(categoryOf("ボリュームシリアル番号"), 2);
    EXPECT_EQ(categoryOf("ファイルタイプ"), 3);
    EXPECT_EQ(categoryOf("セキュリティのプライマリグループ"), 4);
    EXPECT_EQ(categoryOf("ショートカットのアイコン"), 5);
    EXPECT_EQ(categoryOf("SHA"), 6);
    EXPECT_EQ(categoryOf("Office文書のマクロ"), 7);
}

TEST(HeadCatalog, DispatchesLegacyNamesOfficePrefixAndUnknownNames) {
    EXPECT_NE(ResolveHead("パス名").fn, nullptr);
    EXPECT_EQ(ResolveHead("パス名").selector, ResolveHead("ディレクトリ名（フルパス）").selector);
    EXPECT_TRUE(ResolveHead("Office文書の独自").isOffice);
    EXPECT_TRUE(ResolveHead("Office文書のタイトル").isOffice);
    EXPECT_EQ(ResolveHead("ファイルサイズ").fn, nullptr);
    EXPECT_EQ(ResolveHead("ファイル名 ").fn, nullptr);  // exact comparison
}

}  // namespace
}  // namespace kelvane
