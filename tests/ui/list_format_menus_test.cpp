// The main window's items for the list encoding and the formula guard.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <algorithm>

#include "ui/main_window.h"
#include "ui/ui_metrics.h"
#include "ui_fakes.h"

namespace kelvane::ui {
namespace {

using testing::FakeBackend;

// Lists a menu's entries in display order, with "-" for a separator, so an index in the result is
// the entry's place in the menu and separators count as places too.
std::vector<std::string> Captions(QMenu* menu) {
    std::vector<std::string> out;
    for (QAction* a : menu->actions()) out.push_back(a->isSeparator() ? "-" : S(a->text()));
    return out;
}

TEST(FrmMain, ListEncodingAndFormulaGuardItemsSitWhereTheyBelong) {
    FakeBackend backend;
    frmMain window(backend);
    const auto options = Captions(window.findChild<QMenu*>("mnuOption"));
    // Gives the place of a caption in the options menu. A caption that is not there gives
    // options.size(), one past the last place.
    const auto at = [&](const char* caption) {
        return std::find(options.begin(), options.end(), caption) - options.begin();
    };
    EXPECT_EQ(at("ﾘｽﾄの文字ｺｰﾄﾞ(&E)"), at("区切り文字(&S)") + 1);
    EXPECT_EQ(at("数式として解釈させない(&G)"), at("ﾍｯﾀﾞを書き込まない(&H)") + 1);
    EXPECT_EQ(Captions(window.findChild<QMenu*>("mnuEncoding")),
              (std::vector<std::string>{"ｼｽﾃﾑの既定(&S)", "UTF-8(&U)", "UTF-8 (BOM付き)(&B)",
                                        "Shift_JIS (CP932)(&J)", "UTF-16 (BOM付き)(&W)"}));
}

TEST(FrmMain, ExactlyOneEncodingIsMarkedWhicheverWayItWasSet) {
    FakeBackend backend;
    frmMain window(backend);
    // The number in the object name is also the value of the encoding in ListTextEncoding, as the
    // cast in the loop below relies on.
    auto item = [&](int i) {
        return window.findChild<QAction*>(QStringLiteral("mnuEncoding_%1").arg(i));
    };
    // Collects the index of each checked item rather than the first one, so that two marks at
    // once, or none, fail the comparison as well.
    auto marked = [&] {
        std::vector<int> out;
        for (int i = 0; i < 5; ++i)
            if (item(i)->isChecked()) out.push_back(i);
        return out;
    };
    auto* guard = window.findChild<QAction*>("mnuFormulaGuard");
    EXPECT_EQ(marked(), std::vector<int>{0});
    EXPECT_FALSE(guard->isChecked());

    // From the options (a setting file, a switch).
    backend.options.ListEncoding = ListTextEncoding::Cp932;
    backend.options.FormulaGuard = true;
    // The options were changed behind the window's back, so the marks are read after this call.
    window.RefreshFromOptions();
    EXPECT_EQ(marked(), std::vector<int>{3});
    EXPECT_TRUE(guard->isChecked());

    // From the menu: choosing the marked item keeps it marked.
    for (int i : {2, 4, 4, 1, 0}) {
        // Triggering a checkable action normally toggles it. The repeated 4 in the list would then
        // lose its mark, which the check below rules out.
        item(i)->trigger();
        EXPECT_EQ(backend.options.ListEncoding, static_cast<ListTextEncoding>(i));
        EXPECT_EQ(marked(), std::vector<int>{i});
    }
    // The refresh above left the guard on, so this one trigger has to turn it off in both the
    // option and the mark.
    guard->trigger();
    EXPECT_FALSE(backend.options.FormulaGuard);
    EXPECT_FALSE(guard->isChecked());
}

TEST(FrmMain, RememberChecksumsItemEndsTheOptionsMenuAndFollowsTheSetting) {
    FakeBackend backend;
    frmMain window(backend);
    const auto options = Captions(window.findChild<QMenu*>("mnuOption"));
    ASSERT_FALSE(options.empty());
    EXPECT_EQ(options.back(), "チェックサムを記憶する(&K)");
    auto* item = window.findChild<QAction*>("mnuRememberChecksums");
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isChecked());

    backend.options.RememberChecksums = true;
    window.RefreshFromOptions();
    EXPECT_TRUE(item->isChecked());
    // The refresh has just ticked the item, so the trigger takes both the setting and the tick
    // back to false.
    item->trigger();
    EXPECT_FALSE(backend.options.RememberChecksums);
    EXPECT_FALSE(item->isChecked());
}

}  // namespace
}  // namespace kelvane::ui
