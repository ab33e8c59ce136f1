/*
 * Tests the progress window on its own and as QtUserInterface drives it: the bar's pixels, the
 * Cancel button, and the fitting of long paths into a two-line text box. A run opens the window,
 * feeds it texts and bar steps, lets pending input through so that Cancel can be noticed, and
 * closes it. The bar and the shortening of a path are checked on frmProgress directly, without a
 * main window.
 */
#include "ui/progress_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include "ui/main_window.h"
#include "ui/qt_user_interface.h"
#include "ui/ui_metrics.h"
#include "ui_fakes.h"

namespace kelvane::ui {
namespace {

// The width is the picture's width times the step over the number of folders, rounded down: 257 *
// 1 / 3 = 85, 257 * 2 / 3 = 171, and the last step fills all 257.
TEST(FrmProgress, BarGrowsToAThirdOfTheWidthPerFolder) {
    frmProgress window(nullptr, nullptr);
    ProgressPicture* picture = window.Picture();
    picture->resize(257, 17);
    const QRgb blue = qRgb(0, 0, 255), white = qRgb(255, 255, 255);
    const int expected[] = {85, 171, 257};
    for (int k = 0; k < 3; ++k) {
        window.DrawBar(std::size_t(k + 1), 3);
        EXPECT_EQ(picture->BarWidth(), expected[k]);
        // Columns count from 0, so the last filled one is the width less 1. Row 16 is the bottom
        // row, which shows that the bar has the full height.
        EXPECT_EQ(picture->Image().pixel(expected[k] - 1, 16), blue);
        // The first column after the bar must still be white. At full width there is no such
        // column in the image.
        if (expected[k] < 257) {
            EXPECT_EQ(picture->Image().pixel(expected[k], 0), white);
        }
    }
    window.DrawBar(1, 0);  // no folders: nothing drawn
    EXPECT_EQ(picture->BarWidth(), 257);
}

TEST(FrmProgress, OneFolderDrawsTheWholeBar) {
    frmProgress window(nullptr, nullptr);
    window.Picture()->resize(100, 10);
    window.DrawBar(1, 1);
    EXPECT_EQ(window.Picture()->BarWidth(), 100);
}

TEST(FrmProgress, QtUserInterfaceDrivesTheWindowAndCancelOnlyRaisesTheFlag) {
    testing::FakeBackend backend;
    frmMain main(backend);
    main.show();
    bool cancelRequested = false;
    QtUserInterface ui(&main, [&] { cancelRequested = true; });
    // The main window is disabled before the progress window opens, and enabled again after that
    // is closed, as in a run.
    ui.EnableMainWindow(false);
    ui.OpenProgress();
    frmProgress* progress = ui.Progress();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->windowTitle(), QStringLiteral("ゾルテム - 進行状況"));
    EXPECT_FALSE(main.isEnabled());
    EXPECT_TRUE(progress->isEnabled());  // owned, but not disabled with the main window

    ui.SetProgressText("/data/を検索中…");
    ui.SetProgressLabel("20個のファイルを追加");
    ui.SetProgressBar(1, 2);
    EXPECT_EQ(progress->findChild<QTextEdit*>("Text1")->toPlainText(),
              QStringLiteral("/data/を検索中…"));
    EXPECT_EQ(progress->findChild<QLabel*>("Label1")->text(),
              QStringLiteral("20個のファイルを追加"));
    // Step 1 of 2 fills half of the picture, whatever width the layout gave it.
    EXPECT_EQ(progress->Picture()->BarWidth(), progress->Picture()->width() / 2);

    auto* cancel = progress->findChild<QPushButton*>("cmdCancel");
    EXPECT_EQ(cancel->text(), QStringLiteral("中止(&S)"));
    EXPECT_TRUE(cancel->isDefault());
    // Pressing Cancel calls the callback given to QtUserInterface, which sets the flag. Ending the
    // run is left to whoever reads the flag.
    cancel->click();
    ui.ProcessPendingInput();
    EXPECT_TRUE(cancelRequested);
    EXPECT_TRUE(progress->isVisible());  // Cancel neither closes nor stops anything
    ui.CloseProgress();
    // After closing, Progress() is null, so the pointer taken above must not be used any more.
    EXPECT_EQ(ui.Progress(), nullptr);
    ui.EnableMainWindow(true);
    EXPECT_TRUE(main.isEnabled());
}

TEST(QtUserInterface, ABoxIsWideEnoughForItsTitle) {
    testing::FakeBackend backend;
    frmMain main(backend);
    main.show();
    QtUserInterface ui(&main, nullptr);
    // Stays 0 if no box is found, which makes the comparison at the end fail.
    int width = 0;
    // ShowMessage does not return until the box is closed, so the timer set beforehand measures
    // the box and closes it from inside the box's own event loop.
    QTimer::singleShot(0, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            width = box->width();
            box->close();
        }
    });
    ui.ShowMessage("正常に終了しました。", "ゾルテムのバージョン情報", MessageIcon::None,
                   MessageButtons::Ok);
    EXPECT_GE(width, TitleWidth(QStringLiteral("ゾルテムのバージョン情報")));
}

TEST(FrmProgress, ALongPathLosesItsMiddleAndKeepsTheEnd) {
    frmProgress window(nullptr, nullptr);
    window.show();
    auto* text = window.findChild<QTextEdit*>("Text1");
    QString path = QStringLiteral("/home/hanako");
    // Twelve folders numbered 0 to 11, far too long for two lines. The last one is the 名前11 that
    // has to survive at the end.
    for (int i = 0; i < 12; ++i) path += QStringLiteral("/とても長いフォルダの名前%1").arg(i);
    window.SetStepText(path + QStringLiteral("/を検索中…"));
    QApplication::processEvents();
    const QString shown = text->toPlainText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("/home/hanako/"))) << S(shown);
    EXPECT_TRUE(shown.endsWith(QStringLiteral("名前11/を検索中…"))) << S(shown);
    EXPECT_TRUE(shown.contains(u'…'));
    // Shorter even than the bare path, without the words added after it, so part of the path
    // itself was dropped.
    EXPECT_LT(shown.size(), path.size());
    // All of it within the box's two lines.
    EXPECT_LE(text->document()->size().height(), text->viewport()->height());

    // A text that fits is shown as it is.
    window.SetStepText(QStringLiteral("/data/を検索中…"));
    EXPECT_EQ(text->toPlainText(), QStringLiteral("/data/を検索中…"));
}

// The box has two lines. While a file is being read, the folder has to fit on the first one, since
// the second shows the file and its percentage.
TEST(FrmProgress, TheFileARowWaitsForTakesTheSecondLineUntilTheRowsCome) {
    testing::FakeBackend backend;
    frmMain main(backend);
    QtUserInterface ui(&main, nullptr);
    ui.OpenProgress();
    auto* text = ui.Progress()->findChild<QTextEdit*>("Text1");
    QString path = QStringLiteral("/home/hanako");
    for (int i = 0; i < 12; ++i) path += QStringLiteral("/とても長いフォルダの名前%1").arg(i);
    ui.SetProgressText(S(path) + "/を検索中…");
    // Arrives after the folder text, which was set when both lines were still free, so the path
    // has to be fitted anew to one line.
    ui.SetProgressReading("g1.bin を読み込み中… 37%");
    QApplication::processEvents();
    const QStringList lines = text->toPlainText().split(u'\n');
    // Both lines are read by index below, so any other count ends the test here.
    ASSERT_EQ(lines.size(), 2) << S(text->toPlainText());
    // The folder keeps its start and end on the first line.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("/home/hanako/"))) << S(lines[0]);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("/を検索中…"))) << S(lines[0]);
    EXPECT_EQ(lines[1], QStringLiteral("g1.bin を読み込み中… 37%"));
    EXPECT_LE(text->document()->size().height(), text->viewport()->height());
    // A new folder keeps the line; the rows coming take it away.
    ui.SetProgressText("/data/を検索中…");
    EXPECT_EQ(text->toPlainText(), QStringLiteral("/data/を検索中…\ng1.bin を読み込み中… 37%"));
    ui.SetProgressReading("");
    EXPECT_EQ(text->toPlainText(), QStringLiteral("/data/を検索中…"));
    ui.CloseProgress();
}

}  // namespace
}  // namespace kelvane::ui
