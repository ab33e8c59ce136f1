#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QPushButton>

#include "ui/file_pickers.h"
#include "ui/folder_dialog.h"
#include "ui/ui_metrics.h"

namespace kelvane::ui {
namespace {

TEST(Pickers, FilterTextBecomesQtFiltersWithTheirSuffix) {
    const auto entries = ParseFilter("設定ファイル(*.ini)|*.ini|すべてのファイル(*.*)|*.*");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].description, "設定ファイル(*.ini)");
    EXPECT_EQ(entries[1].pattern, "*.*");
    EXPECT_EQ(SuffixOfPattern("*.ini"), QStringLiteral("ini"));
    EXPECT_EQ(SuffixOfPattern("*.*"), QString());
    EXPECT_EQ(SuffixOfPattern("*.txt;*.log"), QStringLiteral("txt"));

    cCommonDlg dialog;
    dialog.DialogTitle = "設定を読み込むファイルを選択";
    dialog.SetFilter("設定ファイル(*.ini)|*.ini|すべてのファイル(*.*)|*.*");
    dialog.FilterIndex = 2;
    dialog.InitDir = "/tmp";
    auto picker = dialog.BuildDialog(1);
    EXPECT_EQ(picker->windowTitle(), QStringLiteral("設定を読み込むファイルを選択"));
    EXPECT_EQ(picker->acceptMode(), QFileDialog::AcceptOpen);
    // The entry shows as written; its "*.*" stands for every name, also one
    // without a dot.
    EXPECT_EQ(picker->selectedNameFilter(), QStringLiteral("すべてのファイル(*.*)"));
    auto* model = picker->findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->nameFilters(), QStringList{QStringLiteral("*")});
    EXPECT_EQ(picker->directory().absolutePath(), QStringLiteral("/tmp"));
}

TEST(Pickers, InitialNameIsCutToTheBuffer) {
    cCommonDlg dialog;
    dialog.MaxFileSize = 8;
    dialog.FileName = "abcdefghijkl";
    dialog.InitDir = "/tmp";
    auto picker = dialog.BuildDialog(2);
    ASSERT_FALSE(picker->selectedFiles().isEmpty());
    EXPECT_TRUE(picker->selectedFiles().first().endsWith(QStringLiteral("/abcdefg")));
}

TEST(Pickers, CancelWithCancelErrorEmptiesTheName) {
    cCommonDlg dialog;
    dialog.CancelError = true;
    dialog.FileName = "keep.csv";
    dialog.InitDir = "/tmp";
    QMetaObject::invokeMethod(
        qApp,
        [] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
        },
        Qt::QueuedConnection);
    dialog.ShowSave();
    EXPECT_TRUE(dialog.CancelButton());
    EXPECT_TRUE(dialog.FileName.empty());
}

TEST(Pickers, FolderPathLosesItsTrailingSlash) {
    clsFolderDialog dialog;
    dialog.SetFolderPath("/tmp/");
    EXPECT_EQ(dialog.FolderPath(), "/tmp");
    dialog.SetFolderPath("/");
    EXPECT_EQ(dialog.FolderPath(), "/");
    dialog.SetFolderPath("relative");
    EXPECT_EQ(dialog.FolderPath(), "relative");
}

TEST(Pickers, FolderBrowserPreselectsAndReportsTheFolder) {
    clsFolderDialog dialog;
    dialog.SetFolderPath("/tmp/");
    dialog.Prompt = "ファイルのリストを作成するフォルダを選択してください。";
    dialog.Caption = "フォルダの参照";
    auto browser = dialog.BuildBrowser();
    EXPECT_EQ(browser->windowTitle(), QStringLiteral("フォルダの参照"));
    EXPECT_EQ(browser->findChild<QLabel*>("lblPrompt")->text(),
              QStringLiteral("ファイルのリストを作成するフォルダを選択してください。"));
    EXPECT_EQ(browser->findChild<QLabel*>("lblStatus")->text(), QStringLiteral("/tmp"));
    EXPECT_TRUE(browser->findChild<QPushButton*>("cmdOK")->isEnabled());
    dialog.TakeChoice(*browser);
    EXPECT_EQ(dialog.FolderPath(), "/tmp");
    EXPECT_EQ(dialog.DisplayName(), "tmp");
}

}  // namespace
}  // namespace kelvane::ui
