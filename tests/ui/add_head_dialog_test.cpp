/*
 * Runs the dialog that offers the catalog heads the main list lacks and inserts the chosen ones
 * into that list. The fixture owns the capability flags, the catalog and a plain list widget in
 * the role of the main list; a test fills that list, opens the dialog over it, and then works the
 * dialog's child widgets by object name. The dialog edits the shared list directly and reports an
 * add through a callback, so results are read from the list and the counter. Tests that look at
 * scrolling or geometry show the dialog and process events first, because positions mean nothing
 * before layout.
 */
#include "ui/add_head_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>

#include "ui/ui_metrics.h"

namespace kelvane::ui {
namespace {

std::vector<std::string> Texts(QListWidget* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i) out.push_back(S(list->item(i)->text()));
    return out;
}

// The dialog gets the address of main and a callback that captures the fixture, so it must go
// before the fixture does. Each test holds it in a local unique_ptr for that reason.
struct AddHeadFixture : ::testing::Test {
    CapabilityFlags flags;
    // Built once from the default flags, so flags must be declared above it. A test that changes
    // flags later has to build the catalog again.
    std::vector<std::string> catalog = BuildHeadCatalog(flags);
    QListWidget main;
    int added = 0;

    void SetMain(const std::vector<std::string>& heads) {
        main.clear();
        for (const auto& h : heads) main.addItem(Q(h));
    }
    std::unique_ptr<frmAddHead> Open() {
        return std::make_unique<frmAddHead>(nullptr, &main, catalog, flags, [this] { ++added; });
    }
    static QListWidget* Offer(frmAddHead& d) { return d.findChild<QListWidget*>("lstHeads"); }
    // Adds to the selection, so calling it twice selects two heads in a list that allows it. The
    // assertion leaves just this helper, before found[0] is read; the calling test goes on.
    static void Select(QListWidget* list, const char* name) {
        auto found = list->findItems(QString::fromUtf8(name), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        found[0]->setSelected(true);
    }
};

TEST_F(AddHeadFixture, OffersTheCatalogLessTheHeadsInTheList) {
    SetMain({"ファイル名", "パス名", "サイズ（バイト）", "更新日時"});
    auto dialog = Open();
    std::vector<std::string> expected;
    // パス名 is in the main list but is not filtered here, so three names are taken out of the
    // catalog, not four.
    for (const auto& h : catalog)
        if (h != "ファイル名" && h != "サイズ（バイト）" && h != "更新日時") expected.push_back(h);
    EXPECT_EQ(Texts(Offer(*dialog)), expected);  // ディレクトリ名（フルパス） stays on offer

    auto* categories = dialog->findChild<QComboBox*>("cmbCategories");
    std::vector<std::string> names;
    for (int i = 0; i < categories->count(); ++i) names.push_back(S(categories->itemText(i)));
    EXPECT_EQ(names, (std::vector<std::string>{"パス", "一般的な情報", "ドライブ", "バージョン情報",
                                               "セキュリティ", "ショートカット", "CRC、ハッシュ値",
                                               "Office文章"}));
    EXPECT_EQ(categories->currentIndex(), 0);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("項目の追加"));
}

TEST_F(AddHeadFixture, EachNameHidesOneCatalogEntry) {
    // Three rows but two distinct names, so the offer shrinks by 2. Subtracting once per row would
    // give 3.
    SetMain({"CRC32", "CRC32", "MD5"});
    auto dialog = Open();
    const auto offered = Texts(Offer(*dialog));
    EXPECT_EQ(std::count(offered.begin(), offered.end(), "CRC32"), 0);
    EXPECT_EQ(std::count(offered.begin(), offered.end(), "MD5"), 0);
    EXPECT_EQ(offered.size(), catalog.size() - 2);
}

TEST_F(AddHeadFixture, InsertsBeforeTheCurrentEntryAndStopsOffering) {
    SetMain({"ファイル名", "パス名", "サイズ（バイト）", "更新日時"});
    main.setCurrentRow(2);
    auto dialog = Open();
    // Selected in the reverse of the order expected below, so the result cannot come from the
    // order of selection.
    Select(Offer(*dialog), "MD5");
    Select(Offer(*dialog), "CRC32");
    dialog->findChild<QPushButton*>("cmdAdd")->click();
    EXPECT_EQ(Texts(&main), (std::vector<std::string>{"ファイル名", "パス名", "CRC32", "MD5",
                                                      "サイズ（バイト）", "更新日時"}));
    // Two heads went in with one click: the callback runs once per batch, not once per head.
    EXPECT_EQ(added, 1);
    EXPECT_TRUE(Offer(*dialog)->findItems("MD5", Qt::MatchExactly).isEmpty());
    EXPECT_TRUE(Offer(*dialog)->findItems("CRC32", Qt::MatchExactly).isEmpty());

    // A second batch goes before the same entry, after the first one.
    Select(Offer(*dialog), "SHA");
    dialog->findChild<QPushButton*>("cmdOk")->click();
    // The first batch moved サイズ（バイト） from row 2 to row 4; SHA takes row 4 and pushes it to 5.
    EXPECT_EQ(Texts(&main)[4], "SHA");
    EXPECT_EQ(Texts(&main)[5], "サイズ（バイト）");
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(AddHeadFixture, WithoutACurrentEntryHeadsGoToTheEnd) {
    SetMain({"ファイル名"});
    main.setCurrentRow(-1);
    auto dialog = Open();
    Select(Offer(*dialog), "拡張子");
    dialog->AddSelectedHeads();
    EXPECT_EQ(Texts(&main), (std::vector<std::string>{"ファイル名", "拡張子"}));
}

TEST_F(AddHeadFixture, CancelKeepsWhatWasAdded) {
    SetMain({});
    auto dialog = Open();
    Select(Offer(*dialog), "属性");
    dialog->findChild<QPushButton*>("cmdAdd")->click();
    dialog->findChild<QPushButton*>("cmdCancel")->click();
    EXPECT_EQ(Texts(&main), (std::vector<std::string>{"属性"}));
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

TEST_F(AddHeadFixture, CategoryJumpScrollsTheFirstHeadToTheTop) {
    SetMain({"ファイル名", "パス名", "サイズ（バイト）", "更新日時"});
    auto dialog = Open();
    dialog->show();
    QApplication::processEvents();
    auto* categories = dialog->findChild<QComboBox*>("cmbCategories");
    auto* offer = Offer(*dialog);
    const int version = categories->findText(QStringLiteral("バージョン情報"));
    // Qt sends activated for a user's choice, not for setCurrentIndex, so the test emits it
    // itself.
    emit categories->activated(version);
    QApplication::processEvents();
    // A point just inside the viewport's corner, so the index found there is the topmost visible
    // row.
    const QModelIndex top = offer->indexAt(QPoint(2, 2));
    ASSERT_TRUE(top.isValid());
    EXPECT_EQ(S(top.data().toString()), "会社名");
    EXPECT_TRUE(offer->selectedItems().isEmpty());  // the jump selects nothing
}

TEST_F(AddHeadFixture, JumpToACategoryWithoutHeadsDoesNothing) {
    flags.isNT = false;
    catalog = BuildHeadCatalog(flags);
    SetMain({});
    auto dialog = Open();
    dialog->show();
    QApplication::processEvents();
    auto* offer = Offer(*dialog);
    const int before = offer->currentRow();
    dialog->JumpToCategory(4);  // セキュリティ, absent outside the NT family
    EXPECT_EQ(offer->currentRow(), before);
    EXPECT_EQ(S(offer->indexAt(QPoint(2, 2)).data().toString()), "ファイル名");
}

TEST_F(AddHeadFixture, DoubleClickAddsAndCloses) {
    SetMain({});
    auto dialog = Open();
    // value(0) gives a null pointer for an empty result, which the assertion catches.
    QListWidgetItem* item = Offer(*dialog)->findItems("MD4", Qt::MatchExactly).value(0);
    ASSERT_NE(item, nullptr);
    // No click comes before the signal, so nothing has selected MD4; the add has to work from the
    // signal alone.
    emit Offer(*dialog)->itemDoubleClicked(item);
    EXPECT_EQ(Texts(&main), (std::vector<std::string>{"MD4"}));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(AddHeadFixture, EveryRowShowsWholeAndUncovered) {
    SetMain({});
    auto dialog = Open();
    dialog->show();
    QApplication::processEvents();
    auto* list = Offer(*dialog);
    // No horizontal scroll bar over the rows: the longest head fits.
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    for (int i = 0; i < list->count(); ++i)
        EXPECT_LE(list->visualItemRect(list->item(i)).width(), list->viewport()->width())
            << S(list->item(i)->text());
    // Whole rows only, down to the last one.
    const int row = list->sizeHintForRow(0);
    // With rows of 18 pixels a viewport of 180 passes, while 185 would leave a strip of 5 showing
    // part of a row.
    EXPECT_EQ(list->viewport()->height() % row, 0);
    list->scrollToBottom();
    QApplication::processEvents();
    // QRect::bottom() is top + height - 1, so the last pixel line of a viewport of height h is h -
    // 1.
    EXPECT_LE(list->visualItemRect(list->item(list->count() - 1)).bottom(),
              list->viewport()->height() - 1);
    // The buttons stay beside the list, inside the dialog.
    for (auto* b : dialog->findChildren<QPushButton*>()) {
        EXPECT_GT(b->x(), list->geometry().right());
        EXPECT_TRUE(dialog->rect().contains(b->geometry())) << S(b->text());
    }
}

}  // namespace
}  // namespace kelvane::ui
