/*
 * Builds the file pickers of cCommonDlg and the folder browser of clsFolderDialog and checks the
 * widgets they hand back. A test sets the dialog's public fields, calls BuildDialog or
 * BuildBrowser, and finds the parts of the result by object name, so no modal loop is needed; only
 * the cancel test goes through ShowSave. Tests that compare listed files show the picker first and
 * then read its rows through ShownRows, which runs the event loop until the folder has loaded. The
 * sample folders come from test::TempTree.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeView>
#include <map>
#include <set>

#include "os/mime_types.h"
#include "support/temp_tree.h"
#include "ui/file_pickers.h"
#include "ui/folder_dialog.h"
#include "ui/tool_dialog.h"
#include "ui/ui_metrics.h"

namespace kelvane::ui {
namespace {

TEST(Pickers, FilterTextBecomesQtFiltersWithTheirSuffix) {
    // Descriptions and patterns alternate between the bars, so these four parts make two entries.
    const auto entries = ParseFilter("設定ファイル(*.ini)|*.ini|すべてのファイル(*.*)|*.*");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].description, "設定ファイル(*.ini)");
    EXPECT_EQ(entries[1].pattern, "*.*");
    EXPECT_EQ(SuffixOfPattern("*.ini"), QStringLiteral("ini"));
    // A wildcard extension gives no suffix, and of several patterns the first one counts:
    // "*.txt;*.log" gives txt.
    EXPECT_EQ(SuffixOfPattern("*.*"), QString());
    EXPECT_EQ(SuffixOfPattern("*.txt;*.log"), QStringLiteral("txt"));

    cCommonDlg dialog;
    dialog.DialogTitle = "設定を読み込むファイルを選択";
    dialog.SetFilter("設定ファイル(*.ini)|*.ini|すべてのファイル(*.*)|*.*");
    // FilterIndex counts from 1, so 2 picks the second entry, the one for all files.
    dialog.FilterIndex = 2;
    dialog.InitDir = "/tmp";
    auto picker = dialog.BuildDialog(1);
    EXPECT_EQ(picker->windowTitle(), QStringLiteral("設定を読み込むファイルを選択"));
    EXPECT_EQ(picker->acceptMode(), QFileDialog::AcceptOpen);
    // The entry shows as written; its "*.*" stands for every name, also one
    // without a dot.
    EXPECT_EQ(picker->selectedNameFilter(), QStringLiteral("すべてのファイル(*.*)"));
    // The model's filters decide which rows appear, while the combo box holds only the text, so
    // the two are checked separately.
    auto* model = picker->findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->nameFilters(), QStringList{QStringLiteral("*")});
    EXPECT_EQ(picker->directory().absolutePath(), QStringLiteral("/tmp"));
    // Choosing the other entry gives a name typed without an extension its suffix.
    EXPECT_EQ(picker->defaultSuffix(), QString());
    auto* types = picker->findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(types, nullptr);
    // A combo box emits activated and textActivated only for a user's choice, not for
    // setCurrentIndex, so both signals are sent by hand.
    types->setCurrentIndex(0);
    emit types->activated(0);
    emit types->textActivated(types->itemText(0));
    EXPECT_EQ(picker->defaultSuffix(), QStringLiteral("ini"));
}

// The rows the picker's detail view shows, by name, once the folder has
// loaded: each with its size, type and date columns.
std::map<std::string, std::vector<std::string>> ShownRows(QFileDialog& picker,
                                                          std::size_t expected) {
    auto* view = picker.findChild<QTreeView*>("treeView");
    std::map<std::string, std::vector<std::string>> rows;
    QElapsedTimer waited;
    waited.start();
    do {
        // QFileSystemModel reads folders on a thread of its own and hands the rows over through
        // the event loop; without this call the view would stay empty.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        // Each pass starts afresh, so rows that were read half loaded or under an earlier filter
        // do not linger.
        rows.clear();
        const QAbstractItemModel* model = view->model();
        // The model holds the whole file system; only the children of the view's root index belong
        // to the picker's folder.
        for (int r = 0; r < model->rowCount(view->rootIndex()); ++r) {
            std::vector<std::string> columns;
            // Column 0 is the name and becomes the key, so in the vector index 0 is the size, 1
            // the type and 2 the date.
            for (int c = 1; c < 4; ++c)
                columns.push_back(S(model->index(r, c, view->rootIndex()).data().toString()));
            rows[S(model->index(r, 0, view->rootIndex()).data().toString())] = columns;
        }
    } while (rows.size() != expected && waited.elapsed() < 5000);
    // After five seconds the rows go back as they are, so a wrong count fails in the caller's
    // comparison instead of hanging the run. Only the count ends the wait early, so a caller that
    // changes the filter should expect a count different from the one before.
    return rows;
}

TEST(Pickers, EveryTextIsJapaneseAndTheColumnsFit) {
    test::TempTree dir;
    dir.Folder("sub");
    // 1500 bytes are about 1.46 KB, which must show as 2 KB.
    dir.File("a.txt", std::string(1500, 'x'));
    cCommonDlg dialog;
    dialog.SetFilter("すべてのファイル(*.*)|*.*");
    dialog.InitDir = dir.Root();
    auto picker = dialog.BuildDialog(1);
    picker->setViewMode(QFileDialog::Detail);
    picker->show();
    const auto rows = ShownRows(*picker, 2);
    ASSERT_EQ(rows.size(), 2u);
    // The type is the one the ファイルの種類 head gives; sizes in KB, rounded up.
    EXPECT_EQ(rows.at("sub")[0], "");
    os::TypeDescriptions descriptions;
    // The expected text comes from the same function as the list's type column, so the test holds
    // whatever wording that function gives for a folder.
    EXPECT_EQ(rows.at("sub")[1], os::FileTypeDescription("sub", 0, true, {}, descriptions));
    EXPECT_NE(rows.at("sub")[1], "Folder");
    EXPECT_EQ(rows.at("a.txt")[0], "2 KB");
    // The file is made during the run, so only the shape of its date can be checked, for example
    // 2004/02/15 16:05.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d$"))
                    .match(Q(rows.at("a.txt")[2]))
                    .hasMatch())
        << rows.at("a.txt")[2];

    auto* view = picker->findChild<QTreeView*>("treeView");
    QHeaderView* header = view->header();
    std::vector<std::string> titles;
    for (int c = 0; c < header->count(); ++c)
        titles.push_back(S(view->model()->headerData(c, Qt::Horizontal).toString()));
    EXPECT_EQ(titles, (std::vector<std::string>{"名前", "サイズ", "種類", "更新日時"}));
    // The name column is left out; the size, type and date columns must be at least as wide as
    // their title and as their widest cell.
    for (int c = 1; c < header->count(); ++c) {
        SCOPED_TRACE(c);
        EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c));
        for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r)
            EXPECT_GE(
                header->sectionSize(c),
                view->sizeHintForIndex(view->model()->index(r, c, view->rootIndex())).width());
    }

    // No English left: every caption, tip and menu item holds Japanese.
    auto japanese = [](const QString& text) {
        // These texts hold no Japanese and are accepted as they are.
        static const std::set<QString> allowed = {QStringLiteral("OK"), QStringLiteral("...")};
        if (text.isEmpty() || allowed.count(text)) return true;
        // One character outside ASCII is enough, so a caption with a Latin access key such as (&S)
        // still passes.
        for (QChar ch : text)
            if (ch.unicode() > 0x7f) return true;
        return false;
    };
    for (auto* label : picker->findChildren<QLabel*>())
        EXPECT_TRUE(japanese(label->text())) << S(label->text());
    // findChildren also returns hidden widgets, so buttons that are not on screen are checked too.
    for (auto* button : picker->findChildren<QAbstractButton*>()) {
        EXPECT_TRUE(japanese(button->text())) << S(button->text());
        EXPECT_TRUE(japanese(button->toolTip())) << S(button->toolTip());
    }
    for (auto* action : picker->findChildren<QAction*>())
        EXPECT_TRUE(japanese(action->text())) << S(action->text());
}

TEST(Pickers, TheProgramPickerShowsProgramsFirst) {
    test::TempTree dir;
    dir.Folder("sub");
    dir.File("notes.txt", "x");
    dir.File("run", "#!/bin/sh\n");
    // The mode is what sets "run" apart: setup.exe and notes.txt get no execute permission here,
    // so the entry for executables must leave them out.
    dir.SetMode("run", 0755);
    dir.File("setup.exe", "MZ");
    std::vector<ToolEntry> tools;
    bool changed = false;
    frmTool tool(nullptr, tools, changed, nullptr);
    cCommonDlg dialog = tool.ProgramDialog();
    EXPECT_EQ(dialog.flags, 4100);
    dialog.InitDir = dir.Root();
    auto picker = dialog.BuildDialog(1);
    picker->setViewMode(QFileDialog::Detail);
    // The second and third entries share the pattern "*", so the pattern alone cannot separate
    // executables from all files; the row checks below do that.
    EXPECT_EQ(picker->nameFilters(), (QStringList{QStringLiteral("EXE ファイル (*.exe) (*.exe)"),
                                                  QStringLiteral("実行ファイル (*)"),
                                                  QStringLiteral("すべてのファイル(*.*) (*)")}));
    // The selected entry reads without the pattern in parentheses that nameFilters carries.
    EXPECT_EQ(picker->selectedNameFilter(), QStringLiteral("実行ファイル"));
    picker->show();
    auto names = [](const std::map<std::string, std::vector<std::string>>& rows) {
        std::set<std::string> out;
        for (const auto& [name, columns] : rows) out.insert(name);
        return out;
    };
    // Folders stay listed under each entry, so that the user can still move around.
    EXPECT_EQ(names(ShownRows(*picker, 2)), (std::set<std::string>{"run", "sub"}));
    // Choosing another entry shows what its pattern matches.
    auto* types = picker->findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(types, nullptr);
    auto choose = [types](int i) {  // as a click on the entry does
        types->setCurrentIndex(i);
        emit types->activated(i);
        emit types->textActivated(types->itemText(i));
    };
    // The expected counts go 2, 4, 2, so ShownRows cannot stop early on the rows of the entry
    // chosen before.
    choose(2);
    EXPECT_EQ(names(ShownRows(*picker, 4)),
              (std::set<std::string>{"notes.txt", "run", "setup.exe", "sub"}));
    choose(0);
    EXPECT_EQ(names(ShownRows(*picker, 2)), (std::set<std::string>{"setup.exe", "sub"}));
}

TEST(Pickers, InitialNameIsCutToTheBuffer) {
    cCommonDlg dialog;
    dialog.MaxFileSize = 8;
    dialog.FileName = "abcdefghijkl";
    dialog.InitDir = "/tmp";
    auto picker = dialog.BuildDialog(2);
    ASSERT_FALSE(picker->selectedFiles().isEmpty());
    // A size of 8 leaves seven characters of the name. The slash in the comparison shows that the
    // cut is at the end and nothing stands before the "a".
    EXPECT_TRUE(picker->selectedFiles().first().endsWith(QStringLiteral("/abcdefg")));
}

TEST(Pickers, CancelWithCancelErrorEmptiesTheName) {
    cCommonDlg dialog;
    dialog.CancelError = true;
    dialog.FileName = "keep.csv";
    dialog.InitDir = "/tmp";
    // ShowSave blocks until its dialog closes, so the rejection is queued beforehand and runs
    // inside the dialog's own event loop. Called directly, it would find no modal widget and the
    // test would hang.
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
    // The root keeps its slash, since without it the path would be empty.
    EXPECT_EQ(dialog.FolderPath(), "/");
    dialog.SetFolderPath("relative");
    // A relative path is stored as given and not made absolute.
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
    // Takes the result straight from the browser, as it stands after BuildBrowser, without running
    // it modally. The folder preselected from FolderPath therefore counts as the choice, and
    // DisplayName is its last part.
    dialog.TakeChoice(*browser);
    EXPECT_EQ(dialog.FolderPath(), "/tmp");
    EXPECT_EQ(dialog.DisplayName(), "tmp");
}

}  // namespace
}  // namespace kelvane::ui
