// The main window over the real engine, settings and tools commands.
#include "ui/app_backend.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "support/recording_user_interface.h"
#include "support/temp_tree.h"
#include "ui/main_window.h"
#include "ui/qt_user_interface.h"
#include "ui/ui_metrics.h"
#include "ui_fakes.h"

namespace kelvane::ui {
namespace {

using test::RecordingUserInterface;

// Keeps the requests and reports success, so the tool commands run to their end without starting a
// program.
struct RecordingShell : ShellAction {
    std::vector<ShellRequest> requests;
    bool Execute(const ShellRequest& request) override {
        requests.push_back(request);
        return true;
    }
};

// Chooses path in the file dialog that the next command opens.
void PickInNextFileDialog(const std::string& path) {
    // The command blocks in the dialog's own event loop, and the zero timer fires inside that
    // loop. This helper must therefore be called before the command is triggered; called after it,
    // nothing would close the dialog. The assertion leaves the lambda alone, not the test.
    QTimer::singleShot(0, [path] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(Q(path));
        // accept() is protected in QFileDialog but public in QDialog, hence the cast.
        static_cast<QDialog*>(dialog)->accept();
    });
}

// The members are declared in the order they depend on each other: the folder, the path in it, the
// store on that path, the backend made from state, store and shell, and last the window over the
// backend. Destruction runs the other way, so the window goes while the backend still exists.
struct WindowOverApp : ::testing::Test {
    test::TempTree dir;
    AppState state;
    std::string storePath = dir.Path("store/settings.ini");
    SettingsStore store{storePath};
    RecordingShell shell;
    RecordingUserInterface ui;
    AppBackend backend{state, store, shell};
    std::unique_ptr<frmMain> window;

    void SetUp() override {
        state.exeFolder = "/tmp";
        state.headCatalog = BuildHeadCatalog(state.capabilities);
        mnuSep_Click(state.options, state.options.SeparaterChar);
        // The backend and the window are each given the user interface. A test that replaces it
        // has to replace both, as the one that closes the window during a run does.
        backend.SetUserInterface(&ui);
        window = std::make_unique<frmMain>(backend);
        window->SetUserInterface(&ui);
    }
    // name must be the object name of an existing action, since findChild returns null for an
    // unknown one and the result is used at once.
    bool Checked(const char* name) { return window->findChild<QAction*>(name)->isChecked(); }
    std::string Caption(const char* name) { return S(window->findChild<QAction*>(name)->text()); }
};

TEST_F(WindowOverApp, EveryMarkFollowsALoadedSettingFile) {
    const std::string path = std::string(KELVANE_TEST_FIXTURES) + "/setting.ini";
    PickInNextFileDialog(path);
    window->findChild<QAction*>("mnuFileLoad")->trigger();

    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(state.CurrentSettingFile, path);
    // The caption joins the program name, the setting file's name without its folder, and the
    // wildcard.
    EXPECT_EQ(ui.caption, "ゾルテム - setting.ini - *.txt|*backup*");
    // ExclusionAttributes 2 while 16 was in use: only the hidden-file mark.
    const bool attrs[] = {false, true, false, false, false, false};
    // Item i shows bit 1 << i. The loaded 2 is 1 << 1 and marks item 1; item 4, which is 16, must
    // lose the mark it had before the load.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Checked(S(QStringLiteral("mnuAttr_%1").arg(i)).c_str()), attrs[i]) << i;
    EXPECT_TRUE(Checked("mnuAttrChecked"));
    EXPECT_TRUE(Checked("mnuTimeEnable"));
    EXPECT_EQ(Caption("mnuTimeKind"), "作成日時が(&A)");
    EXPECT_EQ(Caption("mnuTimeTime"), "2004/02/15 16:05:00");
    EXPECT_EQ(Caption("mnuTimeWay"), "以前のﾌｧｲﾙ(&T)");
    // The four separator items exclude each other, so the loop also checks that the mark of the
    // former separator is gone.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Checked(S(QStringLiteral("mnuSep_%1").arg(i)).c_str()), i == 1) << i;
    EXPECT_EQ(state.options.Separator, "\t");
    EXPECT_TRUE(Checked("mnuAppend"));
    EXPECT_FALSE(Checked("mnuDoubleQuate"));
    EXPECT_TRUE(Checked("mnuNotWriteHeader"));

    auto* folder = window->findChild<QComboBox*>("cmbFolder");
    EXPECT_EQ(S(folder->currentText()), "/srv/data");
    ASSERT_EQ(folder->count(), 2);
    EXPECT_EQ(S(folder->itemText(1)), "/srv/old");
    EXPECT_EQ(S(window->findChild<QComboBox*>("cmbFileName")->currentText()), "/tmp/list.txt");
    EXPECT_TRUE(window->findChild<QCheckBox*>("chkSubdir")->isChecked());
    EXPECT_FALSE(window->findChild<QCheckBox*>("chkTimeSymbol")->isChecked());
    auto* heads = window->findChild<QListWidget*>("lstHead");
    ASSERT_EQ(heads->count(), 2);
    EXPECT_EQ(S(heads->item(1)->text()), "CRC32");
}

TEST_F(WindowOverApp, TheDeleteMenuRemovesTheStoreAndTheCloseWritesNothing) {
    // Puts a value in the store first, so that the file exists and its absence at the end means
    // something.
    ASSERT_TRUE(store.WriteValue("Settings", "Folder", "/srv"));
    window->show();
    // The answer is queued before the command, because the question is asked and answered while
    // trigger() runs.
    ui.answers = {MessageAnswer::Ok};
    window->findChild<QAction*>("mnuFileDelete")->trigger();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].icon, MessageIcon::Question);
    EXPECT_TRUE(state.SettingsDeleted);
    EXPECT_FALSE(window->isVisible());
    // Looked at after the window has closed: saving the settings on close would have created the
    // file again.
    EXPECT_FALSE(QFile::exists(Q(storePath)));
}

TEST_F(WindowOverApp, SettingFileRoundTripThroughTheMenus) {
    const std::string path = dir.Path("round_trip.ini");
    window->findChild<QAction*>("mnuAttr_1")->trigger();
    window->findChild<QAction*>("mnuSep_2")->trigger();
    PickInNextFileDialog(path);
    window->findChild<QAction*>("mnuFileSave")->trigger();
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(state.CurrentSettingFile, path);

    // Back to the defaults, so the marks seen after the load can come from the file alone.
    // Assigning to options does not tell the window, which is why the refresh follows.
    state.options = ListOptions{};
    window->RefreshFromOptions();
    EXPECT_FALSE(Checked("mnuAttr_1"));
    PickInNextFileDialog(path);
    window->findChild<QAction*>("mnuFileLoad")->trigger();
    EXPECT_TRUE(Checked("mnuAttr_1"));
    // Item 4 was marked by default and stayed so when item 1 was added: 16 + 2 = 18 went to the
    // file, and both bits must come back.
    EXPECT_TRUE(Checked("mnuAttr_4"));
    EXPECT_TRUE(Checked("mnuSep_2"));
}

TEST_F(WindowOverApp, MakeButtonWritesTheListAndRecordsTheBoxes) {
    const std::string folder = dir.Path("make");
    ASSERT_TRUE(QDir().mkpath(Q(folder + "/in")));
    QFile file(Q(folder + "/in/a.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("12345");
    file.close();
    // Heads are set behind the window's back and need the refresh. The two boxes below are edited
    // through their widgets, which write to the options themselves.
    state.options.Heads = {"ファイル名", "サイズ（バイト）"};
    window->RefreshFromOptions();
    window->findChild<QComboBox*>("cmbFolder")->setEditText(Q(folder + "/in"));
    window->findChild<QComboBox*>("cmbFileName")->setEditText(Q(folder + "/list.csv"));
    window->findChild<QPushButton*>("cmdOK")->click();

    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "正常に終了しました。");
    QFile list(Q(folder + "/list.csv"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    // One header line and one line per file, with every field quoted, commas between them and CRLF
    // at the end. The 5 is the length of "12345" in bytes.
    EXPECT_EQ(list.readAll().toStdString(),
              "\"ファイル名\",\"サイズ（バイト）\"\r\n\"a.txt\",\"5\"\r\n");
    // The recent entries show in the boxes' lists.
    EXPECT_EQ(window->findChild<QComboBox*>("cmbFolder")->count(), 1);
    EXPECT_EQ(window->findChild<QComboBox*>("cmbFileName")->count(), 1);
}

TEST_F(WindowOverApp, ClosingTheWindowDuringARunStopsItAndSavesTheSettings) {
    const std::string folder = dir.Path("many");
    // 20 folders of 20 files make 400 entries, enough work for the run to be still going when the
    // close arrives.
    for (int d = 0; d < 20; ++d)
        for (int f = 0; f < 20; ++f)
            dir.File("many/d" + std::to_string(d) + "/f" + std::to_string(f), "x");
    // The windows as the program has them: real boxes, a real progress window.
    QtUserInterface qtUi(window.get(), [this] { state.CancelRequested = true; });
    backend.SetUserInterface(&qtUi);
    window->SetUserInterface(&qtUi);
    window->show();
    state.options.Heads = {"ファイル名"};
    state.options.SubdirChk = 1;
    window->RefreshFromOptions();
    window->findChild<QComboBox*>("cmbFolder")->setEditText(Q(folder));
    window->findChild<QComboBox*>("cmbFileName")->setEditText(Q(dir.Path("list.csv")));
    // Closed as soon as the run lets input through.
    QTimer::singleShot(0, window.get(), [this] { window->close(); });
    // click() returns when the run is over. The timer set above therefore fires inside the run, at
    // a point where it handles pending events.
    window->findChild<QPushButton*>("cmdOK")->click();

    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(qtUi.Progress(), nullptr);
    const std::string list = test::ReadWholeFile(dir.Path("list.csv"));
    // A full list has 401 line ends, one for the header and 400 for the files; fewer means that
    // entries are missing.
    EXPECT_LT(std::count(list.begin(), list.end(), '\n'), 400 + 1);  // stopped early
    // Saved as at a normal close: what the boxes held reached the store.
    const std::string stored = test::ReadWholeFile(storePath);
    // The folder was typed into the box just before the run, so finding it in the file shows that
    // the interrupted close still saved.
    EXPECT_NE(stored.find(folder), std::string::npos);
    EXPECT_EQ(state.options.OutputFileName1, "");  // the run did not complete
}

TEST_F(WindowOverApp, ToolCommandsStartTheToolsOnTheList) {
    state.tools = {{"エディタ", "/usr/bin/editor", "%c", "%p", "open"}};
    state.options.FileName = "/tmp/lists/a list.csv";
    window->RefreshFromOptions();
    window->findChild<QAction*>("mnuTool_1")->trigger();
    ASSERT_EQ(shell.requests.size(), 1u);
    EXPECT_EQ(shell.requests[0].file, "/usr/bin/editor");
    // "%c" became the list's file name without its folder, and "%p" in the next field became the
    // folder. The space in the name does not split it: it stays one argument.
    EXPECT_EQ(shell.requests[0].arguments, (std::vector<std::string>{"a list.csv"}));
    EXPECT_EQ(shell.requests[0].folder, "/tmp/lists");
    window->findChild<QAction*>("mnuToolOpen")->trigger();
    ASSERT_EQ(shell.requests.size(), 2u);
    // Here the list itself is the file to start, marked as a document, in contrast to the tool
    // above, which gets it as an argument.
    EXPECT_EQ(shell.requests[1].file, "/tmp/lists/a list.csv");
    EXPECT_TRUE(shell.requests[1].asDocument);
}

}  // namespace
}  // namespace kelvane::ui
