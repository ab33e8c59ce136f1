/*
 * Drives frmMain through the widgets and actions it registers under object names, and checks the
 * outcome in FakeBackend's options and in its log of calls. Data runs both ways: a click or an
 * edit changes backend.options at once, while values written straight into the options show after
 * RefreshFromOptions. The window works on the backend it is given, so the backend is declared
 * first and outlives it. Messages go to a RecordingUserInterface where a test counts them, and a
 * real QtUserInterface is used where disabling the window and the progress window matter. Modal
 * dialogs are answered by a timer set before the command that opens them.
 */
#include "ui/main_window.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

#include "support/recording_user_interface.h"
#include "support/temp_tree.h"
#include "ui/desktop_services.h"
#include "ui/file_drop.h"
#include "ui/qt_user_interface.h"
#include "ui/ui_metrics.h"
#include "ui_fakes.h"

namespace kelvane::ui {
namespace {

using test::RecordingUserInterface;
using testing::FakeBackend;

// The rows from top to bottom, in the form that options.Heads has, so the two can be compared
// directly.
std::vector<std::string> Texts(QListWidget* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i) out.push_back(S(list->item(i)->text()));
    return out;
}

// Row numbers of the selected items. A set makes the comparison independent of the order in which
// the rows were selected.
std::set<int> Selected(QListWidget* list) {
    std::set<int> out;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected()) out.insert(i);
    return out;
}

// One press of cmdButton_<button> on the list a to e: button 1 removes, 2 moves up and 3 moves
// down. The fields selected and selectedAfter hold row numbers before and after the press.
struct HeadButtonCase {
    const char* what;
    int button;
    std::set<int> selected;
    std::vector<std::string> heads;
    std::set<int> selectedAfter;
};

// Rows move one place each, and a row already at the edge stays and loses its selection if others
// move. For "up, first two", a cannot rise, b changes places with it, and row 0 alone remains
// selected. For "up, 2 and 3", c rises to row 1 and then d to row 2, which gives a, c, d, b, e.
// Moving down mirrors this from the bottom: for "down, 1 and 2", c goes to row 3 first and b then
// follows to row 2. A lone row at the edge keeps its selection.
TEST(FrmMain, HeadListButtonsMoveAndRemoveTheSelection) {
    const HeadButtonCase cases[] = {
        {"up, first only", 2, {0}, {"a", "b", "c", "d", "e"}, {0}},
        {"down, last only", 3, {4}, {"a", "b", "c", "d", "e"}, {4}},
        {"up, first two", 2, {0, 1}, {"b", "a", "c", "d", "e"}, {0}},
        {"up, 2 and 3", 2, {2, 3}, {"a", "c", "d", "b", "e"}, {1, 2}},
        {"up, 1 and 3", 2, {1, 3}, {"b", "a", "d", "c", "e"}, {0, 2}},
        {"down, 1 and 2", 3, {1, 2}, {"a", "d", "b", "c", "e"}, {2, 3}},
        {"down, last two", 3, {3, 4}, {"a", "b", "c", "e", "d"}, {4}},
        {"remove 1 and 3", 1, {1, 3}, {"a", "c", "e"}, {}},
        {"remove all", 1, {0, 1, 2, 3, 4}, {}, {}},
        {"remove none", 1, {}, {"a", "b", "c", "d", "e"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new backend and window for each case, since a press changes both the list and the
        // options.
        FakeBackend backend;
        backend.options.Heads = {"a", "b", "c", "d", "e"};
        frmMain window(backend);
        auto* list = window.findChild<QListWidget*>("lstHead");
        ASSERT_NE(list, nullptr);
        for (int i : c.selected) list->item(i)->setSelected(true);
        const QString button = QStringLiteral("cmdButton_%1").arg(c.button);
        window.findChild<QPushButton*>(button)->click();
        EXPECT_EQ(Texts(list), c.heads);
        EXPECT_EQ(Selected(list), c.selectedAfter);
        EXPECT_EQ(backend.options.Heads, c.heads);
    }
}

// Five heads are one more than the list shows. The second round uses a very long fourth head, to
// cover the list with its scroll bar, which takes height from the rows.
TEST(FrmMain, TheHeadListShowsFourWholeRowsWithOrWithoutItsScrollBar) {
    for (const char* last : {"更新日時", "Office文書のマルチメディアクリップの数"}) {
        SCOPED_TRACE(last);
        FakeBackend backend;
        backend.options.Heads = {"ファイル名", "ディレクトリ名（フルパス）", "サイズ（バイト）",
                                 last, "作成日時"};
        frmMain window(backend);
        window.show();
        // The layout has to be carried out before any geometry is read, as positions are not
        // settled until the window has been shown.
        QApplication::processEvents();
        auto* list = window.findChild<QListWidget*>("lstHead");
        // The viewport leaves out the frame and the scroll bars. QRect::bottom() is the last pixel
        // row inside a rectangle, so a row is whole when its bottom is at most this height less 1.
        const int visible = list->viewport()->height();
        for (int i = 0; i < 4; ++i)
            EXPECT_LE(list->visualItemRect(list->item(i)).bottom(), visible - 1) << i;
        // Neither the buttons below nor the frame are overlapped.
        EXPECT_LT(list->geometry().bottom(),
                  window.findChild<QPushButton*>("cmdButton_0")->geometry().top());
        EXPECT_LE(list->geometry().bottom(), list->parentWidget()->height());
    }
}

TEST(FrmMain, EditMenuRemovesLikeTheButton) {
    FakeBackend backend;
    frmMain window(backend);
    auto* list = window.findChild<QListWidget*>("lstHead");
    // Row 1 is the second head. The three heads around it have to remain in their order.
    list->item(1)->setSelected(true);
    window.findChild<QAction*>("mnuEditRemove")->trigger();
    EXPECT_EQ(backend.options.Heads,
              (std::vector<std::string>{"ファイル名", "サイズ（バイト）", "更新日時"}));
}

// Checks the marks and captions of a new window first, then sets nearly everything in the options,
// refreshes once and reads it all back. The second half uses values that differ from the defaults,
// so a control that the refresh passes over shows up.
TEST(FrmMain, ShowsEveryOptionAndItsMenuMark) {
    FakeBackend backend;
    frmMain window(backend);
    auto checked = [&](const char* name) { return window.findChild<QAction*>(name)->isChecked(); };
    auto text = [&](const char* name) { return S(window.findChild<QAction*>(name)->text()); };
    // The defaults: directories ignored, comma, quoting on.
    EXPECT_TRUE(checked("mnuAttr_4"));
    EXPECT_FALSE(checked("mnuAttr_1"));
    // This attribute item exists but is hidden, so the numbers of the items after it still match
    // their bits.
    EXPECT_FALSE(window.findChild<QAction*>("mnuAttr_3")->isVisible());
    EXPECT_TRUE(checked("mnuSep_0"));
    EXPECT_TRUE(checked("mnuDoubleQuate"));
    EXPECT_FALSE(checked("mnuAppend"));
    EXPECT_EQ(text("mnuTimeKind"), "更新日時が(&A)");
    EXPECT_EQ(text("mnuTimeTime"), "（なし）");
    EXPECT_EQ(text("mnuTimeWay"), "以降のﾌｧｲﾙ(&T)");

    // Values set outside the window show after the refresh.
    ListOptions& o = backend.options;
    o.Folder = "/data";
    o.FolderHistory = {"/data", "/old"};
    o.FileName = "/tmp/list.csv";
    o.SubdirChk = 1;
    o.UseTimeSymbol = 1;
    // Item mnuAttr_i stands for the bit 1 << i. The mask 2 | 32 is bits 1 and 5, so mnuAttr_1 and
    // mnuAttr_5 are marked, and the default mark on mnuAttr_4 has to go.
    o.ExclusionAttributes = 2 | 32;
    o.SearchCheckedAttributes = true;
    o.Enable = true;
    o.Kind = kKindCreation;
    o.Time = "1999/02/15 16:00:30";
    o.Way = kWayBefore;
    // Sets the separator as the menu command would, but on the options alone. The window learns of
    // it at the refresh.
    mnuSep_Click(o, 3);
    o.Append = true;
    o.DoubleQuate = false;
    o.NotWriteHeader = true;
    o.Heads = {"CRC32"};
    window.RefreshFromOptions();
    auto* folder = window.findChild<QComboBox*>("cmbFolder");
    EXPECT_EQ(S(folder->currentText()), "/data");
    // The list of recent entries comes from FolderHistory, while the text in the box comes from
    // Folder. The folder in use is not added a second time.
    EXPECT_EQ(folder->count(), 2);
    EXPECT_EQ(S(window.findChild<QComboBox*>("cmbFileName")->currentText()), "/tmp/list.csv");
    EXPECT_TRUE(window.findChild<QCheckBox*>("chkSubdir")->isChecked());
    EXPECT_TRUE(window.findChild<QCheckBox*>("chkTimeSymbol")->isChecked());
    EXPECT_EQ(Texts(window.findChild<QListWidget*>("lstHead")), o.Heads);
    // Expected marks for the mask 2 | 32, by item number.
    const bool attrs[] = {false, true, false, false, false, true};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(checked(S(QStringLiteral("mnuAttr_%1").arg(i)).c_str()), attrs[i]) << i;
    EXPECT_TRUE(checked("mnuAttrChecked"));
    EXPECT_TRUE(checked("mnuTimeEnable"));
    EXPECT_EQ(text("mnuTimeKind"), "作成日時が(&A)");
    EXPECT_EQ(text("mnuTimeTime"), "1999/02/15 16:00:30");
    EXPECT_EQ(text("mnuTimeWay"), "以前のﾌｧｲﾙ(&T)");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(checked(S(QStringLiteral("mnuSep_%1").arg(i)).c_str()), i == 3) << i;
    EXPECT_TRUE(checked("mnuAppend"));
    EXPECT_FALSE(checked("mnuDoubleQuate"));
    EXPECT_TRUE(checked("mnuNotWriteHeader"));

    // A separator index outside 0..3 marks no item.
    o.SeparaterChar = 7;
    // Item 3 was marked by the previous refresh, so this one has to clear a mark as well as set
    // none.
    window.RefreshFromOptions();
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(checked(S(QStringLiteral("mnuSep_%1").arg(i)).c_str()));
}

// Runs the menu commands with no refresh from the test: a command has to change the option and
// update its own mark or caption. The expected values build on each other, so the order of the
// triggers matters.
TEST(FrmMain, MenuCommandsEditTheOptions) {
    FakeBackend backend;
    frmMain window(backend);
    auto trigger = [&](const char* name) { window.findChild<QAction*>(name)->trigger(); };
    trigger("mnuAttr_1");
    // The mask starts at 16, with mnuAttr_4 marked. Toggling item 1 makes it 18, and toggling item
    // 4 takes 16 away and leaves 2.
    trigger("mnuAttr_4");
    EXPECT_EQ(backend.options.ExclusionAttributes, 2);
    EXPECT_TRUE(window.findChild<QAction*>("mnuAttr_1")->isChecked());
    trigger("mnuSep_1");
    EXPECT_EQ(backend.options.SeparaterChar, 1);
    // The command sets the index and the separator text together, and the mark moves away from
    // mnuSep_0.
    EXPECT_EQ(backend.options.Separator, "\t");
    EXPECT_FALSE(window.findChild<QAction*>("mnuSep_0")->isChecked());
    // One step on from the default kind, the modification time, is the access time.
    trigger("mnuTimeKind");
    EXPECT_EQ(S(window.findChild<QAction*>("mnuTimeKind")->text()), "アクセス日時が(&A)");
    trigger("mnuTimeWay");
    EXPECT_EQ(backend.options.Way, kWayBefore);
    trigger("mnuAppend");
    trigger("mnuDoubleQuate");
    trigger("mnuNotWriteHeader");
    trigger("mnuTimeEnable");
    trigger("mnuAttrChecked");
    EXPECT_TRUE(backend.options.Append);
    EXPECT_FALSE(backend.options.DoubleQuate);
    EXPECT_TRUE(backend.options.NotWriteHeader);
    EXPECT_TRUE(backend.options.Enable);
    EXPECT_TRUE(backend.options.SearchCheckedAttributes);
    trigger("mnuWildCard");
    trigger("mnuTimeTime");
    trigger("mnuSepCustom");
    // The three prompts are left to the backend. The whole log is compared, so it also shows that
    // the commands before them, which edit the options directly, made no logged call.
    EXPECT_EQ(backend.calls, (std::vector<std::string>{"PromptWildCard", "PromptTime",
                                                       "PromptCustomizedSeparater"}));

    // The boxes edit the options in place.
    window.findChild<QComboBox*>("cmbFolder")->setEditText("/srv");
    window.findChild<QCheckBox*>("chkSubdir")->setChecked(true);
    EXPECT_EQ(backend.options.Folder, "/srv");
    EXPECT_EQ(backend.options.SubdirChk, 1);
}

// Captions carry their access keys after "&", so a changed key fails here just as a changed word
// does.
TEST(FrmMain, CaptionsAndShortcuts) {
    FakeBackend backend;
    frmMain window(backend);
    auto action = [&](const char* name) { return window.findChild<QAction*>(name); };
    EXPECT_EQ(action("mnuFileSave")->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    EXPECT_EQ(action("mnuFileLoad")->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    EXPECT_EQ(action("mnuToolRegister")->shortcut(), QKeySequence(QStringLiteral("Ctrl+T")));
    EXPECT_EQ(action("mnuWildCard")->shortcut(), QKeySequence(QStringLiteral("Ctrl+W")));
    EXPECT_EQ(S(action("mnuFileDelete")->text()), "ﾚｼﾞｽﾄﾘを削除して終了(&R)");
    EXPECT_EQ(S(window.findChild<QPushButton*>("cmdOK")->text()), "作成(&M)");
    // The default button is the one that Enter presses from a field, which the test for Enter and
    // Escape relies on.
    EXPECT_TRUE(window.findChild<QPushButton*>("cmdOK")->isDefault());
    EXPECT_EQ(S(window.windowTitle()), "ゾルテム");
    // The client area is 5550 x 3960 twips.
    EXPECT_EQ(window.centralWidget()->width(), Twips(5550));
    EXPECT_GE(window.centralWidget()->height(), Twips(3960));  // taller for a taller font
}

// Qt falls back to the application name when no display name is set, so equal names stand for
// "none set".
TEST(Application, WindowTitlesAreTheCaptionsAlone) {
    // A display name of its own is what the window system appends to every
    // title ("確認 — ゾルテム").
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("kelvane"));
}

// The menu is built from backend.tools between two fixed commands, each set off by a separator.
// RebuildToolsMenu replaces the tool commands after the list has changed.
TEST(FrmMain, ToolsMenuHasOneCommandPerTool) {
    FakeBackend backend;
    backend.tools = {{"表計算", "/usr/bin/calc", "%1", "", "open"},
                     {"エディタ", "/usr/bin/ed", "", "", "open"}};
    frmMain window(backend);
    auto* menu = window.findChild<QMenu*>("mnuTool");
    std::vector<std::string> captions;
    for (QAction* a : menu->actions()) captions.push_back(a->isSeparator() ? "-" : S(a->text()));
    EXPECT_EQ(captions, (std::vector<std::string>{"関連付けられたｿﾌﾄで開く(&V)", "-", "表計算",
                                                  "エディタ", "-", "ﾂｰﾙの登録(&R)..."}));
    // Tools are counted from 1, both in the object name and in the number handed to the backend,
    // so this is the second tool, エディタ.
    window.findChild<QAction*>("mnuTool_2")->trigger();
    EXPECT_EQ(backend.calls.back(), "LaunchTool 2");

    // A name is shown as written: its "&" is no access key.
    backend.tools = {{"A&B ツール", "/usr/bin/ab", "", "", "open"}};
    window.RebuildToolsMenu();
    // The replaced actions are deleted through the event queue. Until that has happened, an old
    // mnuTool_1 could still be found by name in place of the new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the old commands
    QAction* tool = window.findChild<QAction*>("mnuTool_1");
    // Qt shows "&&" as a single "&" and takes no access key from it, so the name has to be doubled
    // when it becomes a caption.
    EXPECT_EQ(S(tool->text()), "A&&B ツール");
    EXPECT_TRUE(QKeySequence::mnemonic(tool->text()).isEmpty());
}

// The chosen separator decides the file type that the save dialog offers: the filter selected
// first and the extension that goes with it.
TEST(FrmMain, ListFileDialogFollowsTheSeparator) {
    struct Case {
        int separator;
        const char* filter;
        const char* defaultExt;
        const char* suffix;
    };
    const Case cases[] = {
        {0, "CSV（ｶﾝﾏ区切り）(*.csv)", "*.csv", "csv"},
        {1, "ﾃｷｽﾄ（ﾀﾌﾞ区切り）(*.txt)", "*.txt", "txt"},
        {2, "ﾃｷｽﾄ（ｽﾍﾟｰｽ区切り）(*.prn)", "*.prn", "prn"},
        {3, "すべてのファイル(*.*)", "*.*", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.separator);
        FakeBackend backend;
        mnuSep_Click(backend.options, c.separator);
        frmMain window(backend);
        cCommonDlg dialog = window.ListFileDialog();
        // Filters are counted from 1 while separators are counted from 0, so separator 0 goes with
        // filter 1.
        EXPECT_EQ(dialog.FilterIndex, c.separator + 1);
        EXPECT_EQ(dialog.DefaultExt, c.defaultExt);
        EXPECT_EQ(dialog.flags, 4);
        EXPECT_EQ(dialog.DialogTitle, "リストを出力するファイルを選択");
        // The dialog is built and examined without being run, so nothing here waits for a user.
        auto picker = dialog.BuildDialog(2);
        // The dialog's filter name may go on after the expected part, so just its beginning is
        // compared.
        EXPECT_TRUE(picker->selectedNameFilter().startsWith(QString::fromUtf8(c.filter)));
        EXPECT_EQ(S(picker->defaultSuffix()), c.suffix);
        EXPECT_EQ(picker->acceptMode(), QFileDialog::AcceptSave);
    }
}

// A drop on the folder box takes the first of several paths, even when that is a file, and writes
// it to both the box and the option. A drop that carries no file leaves both as they were.
TEST(FrmMain, DroppedFilesGiveTheFirstPath) {
    FakeBackend backend;
    frmMain window(backend);
    auto* folder = window.findChild<QComboBox*>("cmbFolder");
    // The filter is a child of the box it serves. Calling its Drop directly spares the test a real
    // drag.
    auto* filter = folder->findChild<FileDropFilter*>();
    ASSERT_NE(filter, nullptr);
    auto drop = [&](QMimeData* data) { filter->Drop(data); };
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/tmp/one.txt"), QUrl::fromLocalFile("/tmp/two"),
                   QUrl::fromLocalFile("/tmp/three")});
    drop(&files);
    EXPECT_EQ(S(folder->currentText()), "/tmp/one.txt");
    EXPECT_EQ(backend.options.Folder, "/tmp/one.txt");
    EXPECT_EQ(folder->count(), 0);  // the recent entries are not touched

    // Plain text is not taken for a path, even when it looks like one.
    QMimeData text;
    text.setText("/elsewhere");
    drop(&text);
    EXPECT_EQ(S(folder->currentText()), "/tmp/one.txt");
}

// The preview shows the name that the backend gives for the time symbol. It belongs to the right
// button alone, so the box must not be ticked by it.
TEST(FrmMain, RightButtonReleaseOverTimeSymbolPreviewsTheName) {
    FakeBackend backend;
    frmMain window(backend);
    window.show();
    auto* check = window.findChild<QCheckBox*>("chkTimeSymbol");
    auto* preview = window.findChild<QMenu*>("mnuPreview");
    auto release = [&] {
        // In a release event the button is named as the cause but is no longer among the buttons
        // held down, hence RightButton followed by NoButton.
        QMouseEvent event(QEvent::MouseButtonRelease, QPointF(3, 3),
                          check->mapToGlobal(QPointF(3, 3)), Qt::RightButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(check, &event);
    };
    release();  // an empty name shows nothing
    EXPECT_FALSE(preview->isVisible());
    backend.timeSymbolName = "/tmp/list_20040215.csv";
    release();
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(S(window.findChild<QAction*>("mnuPreviewItem")->text()), "/tmp/list_20040215.csv");
    EXPECT_FALSE(check->isChecked());  // the preview does not tick the box
    // The popup is closed by hand, so that it does not stay open over the tests that follow.
    preview->hide();
}

// Picks a file in the real open dialog and checks that the window shows what the import left in
// the options, with no refresh by the test and no message on success.
TEST(FrmMain, LoadingASettingFileFromTheMenu) {
    FakeBackend backend;
    RecordingUserInterface ui;
    const std::string path = std::string(KELVANE_TEST_FIXTURES) + "/setting.ini";
    // Replaces the reading of the file: it ignores the path, changes three options and reports
    // success. What is tested is the handling around the import, not the parsing.
    backend.importSettingFile = [&](const std::string&) {
        backend.options.ExclusionAttributes = 2;
        mnuSep_Click(backend.options, 2);
        backend.options.Append = true;
        return true;
    };
    frmMain window(backend);
    window.SetUserInterface(&ui);
    // Pick the file in the open dialog as a user would.
    QTimer::singleShot(0, [&] {
        // This runs inside the dialog's own event loop, because the trigger below does not return
        // until the dialog is closed. The timer therefore has to be set before it.
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(S(dialog->windowTitle()), "設定を読み込むファイルを選択");
        dialog->selectFile(Q(path));
        // QFileDialog makes accept() protected, while it is public in QDialog. The call is
        // virtual, so the file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
    window.findChild<QAction*>("mnuFileLoad")->trigger();
    EXPECT_EQ(backend.currentSettingFile, path);
    // The imported mask 2 is bit 1 alone, so item 1 gains its mark and item 4, the default, loses
    // it.
    EXPECT_TRUE(window.findChild<QAction*>("mnuAttr_1")->isChecked());
    EXPECT_FALSE(window.findChild<QAction*>("mnuAttr_4")->isChecked());
    EXPECT_TRUE(window.findChild<QAction*>("mnuSep_2")->isChecked());
    EXPECT_TRUE(window.findChild<QAction*>("mnuAppend")->isChecked());
    EXPECT_TRUE(ui.messages.empty());
}

// Both tries reach the backend, but the window closes after the second alone, when the backend
// reports success. The log therefore ends with a single Shutdown, which is what closing the window
// calls.
TEST(FrmMain, TheDeleteCommandEndsTheProgramOnlyWhenTheStoreIsGone) {
    FakeBackend backend;
    frmMain window(backend);
    window.show();
    backend.deleteSettings = false;  // declined, or the store could not be removed
    window.findChild<QAction*>("mnuFileDelete")->trigger();
    EXPECT_TRUE(window.isVisible());
    backend.deleteSettings = true;
    window.findChild<QAction*>("mnuFileDelete")->trigger();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(backend.calls,
              (std::vector<std::string>{"DeleteSettings", "DeleteSettings", "Shutdown"}));
}

TEST(FrmMain, AboutBoxShowsTheVersion) {
    const std::string text = AboutText();
    // rfind with position 0 can match at the very start and nowhere else, which makes this a test
    // of the beginning. What follows, such as the Qt version, may differ between builds.
    EXPECT_EQ(text.rfind("製品名 : ゾルテム\r\n\r\nバージョン : 0.60.0\r\n\r\n", 0), 0u);
    EXPECT_NE(text.find("Qt"), std::string::npos);
    FakeBackend backend;
    RecordingUserInterface ui;
    frmMain window(backend);
    window.SetUserInterface(&ui);
    window.findChild<QAction*>("mnuHelpAbout")->trigger();
    // Stops here if no message came, since the lines below read the first one.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "ゾルテムのバージョン情報");
    EXPECT_EQ(ui.messages[0].icon, MessageIcon::None);
}

TEST(FrmMain, EnterMakesTheListAndEscapeCloses) {
    FakeBackend backend;
    frmMain window(backend);
    window.show();
    // Qt gives keyboard focus to a widget in the active window, so the window is made active
    // before setFocus.
    QApplication::setActiveWindow(&window);
    auto* folder = window.findChild<QComboBox*>("cmbFolder");
    folder->setFocus();
    // The key goes to the line edit inside the editable box, where typing would land. From there
    // Enter has to reach the default button, cmdOK.
    QTest::keyClick(folder->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(backend.calls, (std::vector<std::string>{"MakeList"}));
    // Enter on a focused button presses that button.
    auto* view = window.findChild<QPushButton*>("cmdView");
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(backend.calls.back(), "OpenListFile");
    // Escape works from a control that is not a button, too. It closes the window, and closing is
    // what calls Shutdown.
    QTest::keyClick(window.findChild<QListWidget*>("lstHead"), Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(backend.calls.back(), "Shutdown");
}

// Alt+F is claimed by a menu and by a label, which Qt would treat as ambiguous. The menu has to
// win, while a key that a label has to itself still leads to the label's box.
TEST(FrmMain, AccessKeySharedWithAMenuOpensTheMenu) {
    FakeBackend backend;
    frmMain window(backend);
    window.show();
    QApplication::setActiveWindow(&window);
    window.findChild<QListWidget*>("lstHead")->setFocus();
    QTest::keyClick(&window, Qt::Key_F, Qt::AltModifier);  // ﾌｧｲﾙ(&F) and フォルダの指定(&F)
    QApplication::processEvents();
    auto* fileMenu = window.findChild<QMenu*>("mnuFile");
    EXPECT_TRUE(fileMenu->isVisible());
    // An open popup takes the keyboard, so it is closed before the next access key is tried.
    fileMenu->hide();
    // リストを出力するファイル名(&L) alone: its box, also when another control
    // of the frame had the focus last.
    window.findChild<QCheckBox*>("chkTimeSymbol")->setFocus();
    // The check box in the same frame was focused just before this. Alt+L must still go to the
    // file name box and not back to that check box.
    window.findChild<QListWidget*>("lstHead")->setFocus();
    QTest::keyClick(&window, Qt::Key_L, Qt::AltModifier);
    EXPECT_TRUE(window.findChild<QComboBox*>("cmbFileName")->hasFocus());
}

// A close request in the middle of a run must not tear the window down under the running code. It
// asks the backend to cancel, the run winds up, and the window closes once the run has returned.
TEST(FrmMain, ClosingDuringARunStopsItAndClosesWhenItHasStopped) {
    FakeBackend backend;
    frmMain window(backend);
    QtUserInterface ui(&window, [&] { backend.cancelRequested = true; });
    window.show();
    int checks = 0;
    MessageAnswer answer = MessageAnswer::Ok;
    // A small run in the usual order: clear the flag, disable the main window, open the progress
    // window, work until cancelled, report, then undo both window steps in reverse.
    backend.makeList = [&] {
        backend.cancelRequested = false;  // as a run starts
        ui.EnableMainWindow(false);
        ui.OpenProgress();
        // Queued here and delivered by ProcessPendingInput in the loop below, so the close arrives
        // while the run is under way.
        QTimer::singleShot(0, &window, [&] { window.close(); });
        // The limit of 1000 turns a close that raises no cancel into a failed check after the run,
        // where the test would otherwise hang.
        while (!backend.cancelRequested && checks < 1000) {
            ++checks;
            ui.ProcessPendingInput();
        }
        // The run's messages wait for nobody now (a box would block here).
        answer =
            ui.ShowMessage("作業を中止しました。", "確認", MessageIcon::None, MessageButtons::Ok);
        ui.CloseProgress();
        ui.EnableMainWindow(true);
    };
    // The run happens inside this click, so everything after this line sees the state once the run
    // is over.
    window.findChild<QPushButton*>("cmdOK")->click();
    EXPECT_LT(checks, 1000);
    EXPECT_EQ(answer, MessageAnswer::Ok);
    EXPECT_FALSE(window.isVisible());
    // Cancelling comes before Shutdown, and Shutdown is called once although the close was asked
    // for during the run.
    EXPECT_EQ(backend.calls, (std::vector<std::string>{"MakeList", "RequestCancel", "Shutdown"}));
}

TEST(FrmMain, F10OpensTheMenuBar) {
    FakeBackend backend;
    frmMain window(backend);
    window.show();
    QApplication::setActiveWindow(&window);
    window.findChild<QComboBox*>("cmbFolder")->setFocus();
    // The key is sent to the focused control rather than to the window, as it would be when a user
    // presses F10 while working in a field.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10);
    QApplication::processEvents();
    auto* fileMenu = window.findChild<QMenu*>("mnuFile");
    EXPECT_TRUE(fileMenu->isVisible());
    fileMenu->hide();
}

// Disabling a window takes the focus away from the control that had it, and enabling the window
// does not by itself give it back. The test covers a run started by a button and one started from
// the menu.
TEST(FrmMain, FocusGoesBackAfterARunToTheControlThatHadIt) {
    FakeBackend backend;
    frmMain window(backend);
    QtUserInterface ui(&window, nullptr);
    window.show();
    QApplication::setActiveWindow(&window);
    // What the run does to the windows.
    backend.makeList = [&] {
        // The main window is disabled first and enabled last, with events handled in between, so
        // the focus really leaves it during the run.
        ui.EnableMainWindow(false);
        ui.OpenProgress();
        QApplication::processEvents();
        ui.CloseProgress();
        ui.EnableMainWindow(true);
    };
    auto* ok = window.findChild<QPushButton*>("cmdOK");
    ok->setFocus();
    QTest::keyClick(ok, Qt::Key_Space);
    QApplication::processEvents();
    ASSERT_EQ(backend.calls, (std::vector<std::string>{"MakeList"}));
    EXPECT_TRUE(window.isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), ok);
    // Shows the point of the restored focus: the same key starts a second run with no click in
    // between.
    QTest::keyClick(ok, Qt::Key_Space);  // Space presses it again
    EXPECT_EQ(backend.calls.size(), 2u);

    auto* subdir = window.findChild<QCheckBox*>("chkSubdir");
    subdir->setFocus();
    // Started from the menu, the run has to return the focus to the check box, not to the button
    // that makes a list.
    window.findChild<QAction*>("mnuFileMake")->trigger();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), subdir);
}

// Checks the help commands with a replaced URL opener, so no browser starts. The manual has to be
// a local file, and the command for the web page exists for the user just when the backend has an
// address.
TEST(FrmMain, HelpOpensTheManualAndTheWebPageNeedsAnAddress) {
    std::vector<QUrl> opened;
    // Records the address and reports success. The second argument, the callback, is not used
    // here.
    SetUrlOpener([&](const QUrl& url, const std::function<void()>&) {
        opened.push_back(url);
        return true;
    });
    // Lists the visible entries alone, because the command for the web page is hidden along with
    // its separator, not removed.
    auto shown = [](frmMain& window) {
        std::vector<std::string> captions;
        for (QAction* a : window.findChild<QMenu*>("mnuHelp")->actions())
            if (a->isVisible()) captions.push_back(a->isSeparator() ? "-" : S(a->text()));
        return captions;
    };
    {
        // The program in the build folder, beside which the manual is copied.
        struct BuiltProgram : FakeBackend {
            // The folder is the binary's path up to its last slash: /b/kelvane gives /b.
            std::string ProgramFolder() const override {
                const std::string binary = KELVANE_BINARY;
                return binary.substr(0, binary.rfind('/'));
            }
        } backend;
        frmMain window(backend);
        window.findChild<QAction*>("mnuHelpContents")->trigger();
        // The address is read by index below, so a missing one has to end the test here.
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_TRUE(opened[0].isLocalFile());
        EXPECT_TRUE(opened[0].toLocalFile().endsWith(QStringLiteral("/index.html")));
        // No address: neither the command nor its separator.
        EXPECT_EQ(shown(window),
                  (std::vector<std::string>{"目次(&H)...", "-", "ﾊﾞｰｼﾞｮﾝ情報(&A)..."}));
    }
    {
        FakeBackend backend;
        backend.webPage = "https://example.org/kelvane/";
        frmMain window(backend);
        EXPECT_EQ(shown(window),
                  (std::vector<std::string>{"目次(&H)...", "-", "作者のサイトへ(&W)...", "-",
                                            "ﾊﾞｰｼﾞｮﾝ情報(&A)..."}));
        window.findChild<QAction*>("mnuHelpWeb")->trigger();
        ASSERT_EQ(opened.size(), 2u);
        EXPECT_EQ(opened[1], QUrl(QStringLiteral("https://example.org/kelvane/")));
    }
    // The opener holds a reference to the local vector opened, so it has to be replaced before
    // this function returns.
    SetUrlOpener(nullptr);
}

// Opens the manual with a helper that fails and then with no helper at all. Both have to end in
// one message that names the file, so the user can open it by hand.
TEST(FrmMain, AManualThatNoBrowserOpensIsNamedInAMessage) {
    // The program in the build folder, and stand-ins for the desktop's helper.
    struct BuiltProgram : FakeBackend {
        std::string ProgramFolder() const override {
            const std::string binary = KELVANE_BINARY;
            return binary.substr(0, binary.rfind('/'));
        }
    } backend;
    const std::string manual = HelpFilePath(backend.ProgramFolder());
    ASSERT_FALSE(manual.empty());
    test::TempTree bin;
    // Copied into a string at once, because the pointer from getenv may no longer be valid after
    // setenv.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    const struct {
        const char* what;
        const char* helper;  // the xdg-open found first; null: none at all
    } cases[] = {{"exits non-zero", "#!/bin/sh\nexit 3\n"}, {"missing", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.helper) {
            // The script is written into a temporary folder, made executable and found first,
            // because that folder is put in front of the old PATH.
            bin.File("xdg-open", c.helper);
            ::chmod(bin.Path("xdg-open").c_str(), 0755);
            ::setenv("PATH", (bin.Root() + ":" + oldPath).c_str(), 1);
        } else {
            ::setenv("PATH", "/nonexistent", 1);
        }
        // A new recorder for each case, so the count of one message below refers to this case
        // alone.
        RecordingUserInterface ui;
        frmMain window(backend);
        window.SetUserInterface(&ui);
        window.findChild<QAction*>("mnuHelpContents")->trigger();
        // The helper's failure is reported through the event loop after the trigger has returned.
        // The wait ends with the first message, or after 500 rounds that sleep 10 ms each, which
        // is at least five seconds.
        for (int i = 0; i < 500 && ui.messages.empty(); ++i) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::setenv("PATH", oldPath.c_str(), 1);
        // PATH has been put back before this line, because a failed ASSERT leaves the test at once
        // and would pass the changed PATH on to later tests.
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(
            ui.messages[0].text,
            "マニュアルを開けませんでした。次のファイルをブラウザで開いてください。\r\n" + manual);
        EXPECT_EQ(ui.messages[0].title, "ゾルテム");
    }
}

}  // namespace
}  // namespace kelvane::ui
