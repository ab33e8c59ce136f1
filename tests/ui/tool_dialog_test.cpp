/*
 * Drives the tool dialog through its widgets as a user would and compares three things: the tool
 * vector it edits in place, the list on screen and the changed flag. The fixture owns the vector
 * and the flag, and each test fills the vector before calling Open. Selecting a row, adding,
 * moving or closing first stores pending edits in the shown entry, while removing drops them. The
 * callback that rebuilds the menu is counted, and messages go into a vector instead of a box.
 */
#include "ui/tool_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "ui/ui_metrics.h"

namespace kelvane::ui {
namespace {

// The dialog works on tools and toolsChanged, which belong to the fixture. It is declared last so
// that it is destroyed first, while both still exist.
struct ToolDialogFixture : ::testing::Test {
    std::vector<ToolEntry> tools;
    bool toolsChanged = false;
    int rebuilt = 0;
    std::vector<std::string> messages;
    std::unique_ptr<frmTool> dialog;

    // Kept apart from construction so that a test can fill tools before the dialog reads them.
    void Open() {
        dialog = std::make_unique<frmTool>(nullptr, tools, toolsChanged, [this] { ++rebuilt; });
        dialog->SetMessageSink([this](const QString& m) { messages.push_back(S(m)); });
    }
    QLineEdit* Edit(const char* name) { return dialog->findChild<QLineEdit*>(name); }
    QListWidget* List() { return dialog->findChild<QListWidget*>("lstToolList"); }
    QComboBox* Action() { return dialog->findChild<QComboBox*>("cmbOparation"); }
    void Click(const char* name) { dialog->findChild<QPushButton*>(name)->click(); }
    // What typing does: the text and the edited mark.
    void Type(const char* box, const std::string& text) {
        QLineEdit* edit = Edit(box);
        edit->setText(Q(text));
        // setText does not emit textEdited, which Qt reserves for the user's typing, so the signal
        // is sent by hand.
        emit edit->textEdited(edit->text());
    }
    // Operation is not used here: the action comes from the combo box, and what a test writes in
    // that field has no effect.
    void Fill(const ToolEntry& t) {
        Type("txtName", t.Name);
        Type("txtApplication", t.Application);
        Type("txtParameter", t.Parameter);
        Type("txtDefaultDirectory", t.DefaultDirectory);
    }
    void ChooseRow(int row) { List()->setCurrentRow(row); }
    // The names as stored. Comparing them with ListNames, which reads the widget, shows that data
    // and display have stayed in step.
    std::vector<std::string> Names() {
        std::vector<std::string> out;
        for (const auto& t : tools) out.push_back(t.Name);
        return out;
    }
    std::vector<std::string> ListNames() {
        std::vector<std::string> out;
        for (int i = 0; i < List()->count(); ++i) out.push_back(S(List()->item(i)->text()));
        return out;
    }
};

TEST_F(ToolDialogFixture, OpensWithNothingShown) {
    tools = {{"A", "/bin/a", "", "", "print"}};
    Open();
    dialog->show();
    List()->setFocus();  // the focus frame on the first line shows nothing
    QApplication::processEvents();
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"A"}));
    // -1 means that no entry is shown. The fields are then empty and the action reads open,
    // although the only tool has print.
    EXPECT_EQ(dialog->ShownEntry(), -1);
    EXPECT_TRUE(Edit("txtName")->text().isEmpty());
    EXPECT_EQ(Action()->currentText(), QStringLiteral("open"));
    EXPECT_EQ(Action()->count(), 3);
    EXPECT_FALSE(dialog->SymbolsExpanded());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("ツールの登録"));
}

TEST_F(ToolDialogFixture, AddAppendsAndShowsTheNewEntry) {
    Open();
    Fill({"表計算", "/usr/bin/calc", "\"%1\"", "%p", ""});
    Click("cmdAdd");
    ASSERT_EQ(tools.size(), 1u);
    EXPECT_EQ(tools[0].Parameter, "\"%1\"");
    EXPECT_EQ(tools[0].DefaultDirectory, "%p");
    // The action was never touched, so the new entry gets the combo box's initial open.
    EXPECT_EQ(tools[0].Operation, "open");
    EXPECT_EQ(List()->currentRow(), 0);
    EXPECT_TRUE(List()->item(0)->isSelected());
    EXPECT_EQ(dialog->ShownEntry(), 0);
    EXPECT_FALSE(dialog->Edited());
    EXPECT_TRUE(toolsChanged);
    Click("cmdClose");
    // The menu was rebuilt once in all, for the whole session.
    EXPECT_EQ(rebuilt, 1);
}

TEST_F(ToolDialogFixture, AddWhileAnEntryIsShownCommitsItFirst) {
    tools = {{"A", "/bin/a", "", "", "open"}};
    Open();
    ChooseRow(0);
    Fill({"B", "/bin/b", "-x", "/tmp", ""});
    Click("cmdAdd");
    ASSERT_EQ(tools.size(), 2u);
    // A was shown, so the typed values are first stored over it and then appended as a second
    // entry. The old values of A are gone and both lines read B.
    EXPECT_EQ(tools[0].Name, "B");
    EXPECT_EQ(tools[0].Application, "/bin/b");
    EXPECT_EQ(tools[1].Name, "B");
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"B", "B"}));
    EXPECT_EQ(dialog->ShownEntry(), 1);
}

TEST_F(ToolDialogFixture, SelectionCommitsAcceptableEditsOnly) {
    tools = {{"A", "/bin/a", "", "", "open"}, {"B", "/bin/b", "", "", "open"}};
    Open();
    ChooseRow(0);
    EXPECT_EQ(Edit("txtApplication")->text(), QStringLiteral("/bin/a"));
    Type("txtParameter", "%1");
    // Moving to another row stores the edits of the row being left and then loads the new one.
    ChooseRow(1);
    EXPECT_EQ(tools[0].Parameter, "%1");
    EXPECT_EQ(Edit("txtName")->text(), QStringLiteral("B"));
    EXPECT_TRUE(toolsChanged);

    // An empty name is refused without a word and the edits are lost.
    toolsChanged = false;
    Type("txtName", "");
    Type("txtParameter", "lost");
    ChooseRow(0);
    EXPECT_EQ(tools[1].Name, "B");
    // The refusal covers the whole entry: the parameter was acceptable, but it is dropped together
    // with the empty name.
    EXPECT_EQ(tools[1].Parameter, "");
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(toolsChanged);

    // Selecting without editing changes nothing.
    ChooseRow(1);
    EXPECT_FALSE(toolsChanged);
}

TEST_F(ToolDialogFixture, NameIsLimitedTo235BytesInCodePage932) {
    std::string fullWidth117, fullWidth118;
    for (int i = 0; i < 117; ++i) fullWidth117 += "あ";
    fullWidth118 = fullWidth117 + "あ";
    // A full-width character takes two bytes: 118 make 236, one too many, while 117 and one ASCII
    // letter make 234 + 1 = 235, just allowed.
    EXPECT_EQ(NameBytesInCodePage932(fullWidth118), 236u);
    EXPECT_EQ(NameBytesInCodePage932(fullWidth117 + "a"), 235u);
    EXPECT_EQ(NameBytesInCodePage932("ｱｲｳ"), 3u);  // half-width katakana: one byte each

    Open();
    Fill({fullWidth118, "/bin/a", "", "", ""});
    Click("cmdAdd");
    // The refused add stores nothing and gives one message. The next try has 235 bytes and
    // succeeds without another, so the count stays at 1.
    EXPECT_TRUE(tools.empty());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "説明は 235 文字 (半角の場合) 以内で指定して下さい。");
    Type("txtName", fullWidth117 + "a");
    Click("cmdAdd");
    ASSERT_EQ(tools.size(), 1u);
    EXPECT_EQ(messages.size(), 1u);

    // A commit of a too long name keeps the old values, with the message.
    Type("txtName", fullWidth118);
    // Selecting the entry that is already shown stores its edits like any other selection, so the
    // name is checked here as well.
    dialog->SelectEntry(0);
    EXPECT_EQ(tools[0].Name, fullWidth117 + "a");
    EXPECT_EQ(messages.size(), 2u);
}

TEST_F(ToolDialogFixture, ChangingOnlyTheActionIsStoredOnClose) {
    tools = {{"A", "/bin/a", "", "", "open"}};
    Open();
    ChooseRow(0);
    // No text is edited here, so a change of the action alone must be enough for the entry to be
    // stored.
    Action()->setCurrentIndex(Action()->findText("explore"));
    // Closing with Escape stores the entry and rebuilds the menu too, so leaving this way loses
    // nothing.
    dialog->reject();  // Escape
    EXPECT_EQ(tools[0].Operation, "explore");
    EXPECT_EQ(rebuilt, 1);
}

TEST_F(ToolDialogFixture, UpAndDownCommitMoveAndKeepTheSelection) {
    tools = {{"A", "/bin/a", "", "", "open"},
             {"B", "/bin/b", "", "", "open"},
             {"C", "/bin/c", "", "", "open"}};
    Open();
    ChooseRow(1);
    Type("txtParameter", "-b");
    Click("cmdUp");
    EXPECT_EQ(Names(), (std::vector<std::string>{"B", "A", "C"}));
    // The edit was stored before the move and travels with B from index 1 to 0. Storing it after
    // the swap by the old index would have put it into A.
    EXPECT_EQ(tools[0].Parameter, "-b");
    EXPECT_EQ(tools[1].Parameter, "");  // the entry it passed is unchanged
    EXPECT_EQ(ListNames(), Names());
    EXPECT_EQ(List()->currentRow(), 0);
    EXPECT_EQ(dialog->ShownEntry(), 0);
    EXPECT_EQ(Edit("txtName")->text(), QStringLiteral("B"));

    toolsChanged = false;
    Click("cmdUp");  // the first entry: nothing
    EXPECT_EQ(Names(), (std::vector<std::string>{"B", "A", "C"}));
    EXPECT_FALSE(toolsChanged);

    // From B, A, C the two steps give A, B, C and then A, C, B. The second click relies on the
    // selection having followed the entry.
    Click("cmdDown");
    Click("cmdDown");
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "C", "B"}));
    EXPECT_EQ(List()->currentRow(), 2);
    toolsChanged = false;
    Click("cmdDown");  // the last entry: nothing
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "C", "B"}));
    EXPECT_FALSE(toolsChanged);
}

TEST_F(ToolDialogFixture, RemoveDiscardsPendingEditsAndEmptiesTheFields) {
    tools = {{"A", "/bin/a", "", "", "print"}, {"B", "/bin/b", "", "", "open"}};
    Open();
    Click("cmdRemove");  // nothing selected: nothing happens
    EXPECT_EQ(tools.size(), 2u);
    EXPECT_FALSE(toolsChanged);

    ChooseRow(0);
    EXPECT_EQ(Action()->currentText(), QStringLiteral("print"));
    // This edit is still pending when its entry goes. Had it been stored after the removal, it
    // would have landed in B, which has moved up to index 0.
    Type("txtName", "edited");
    Click("cmdRemove");
    EXPECT_EQ(Names(), (std::vector<std::string>{"B"}));
    EXPECT_EQ(ListNames(), Names());
    EXPECT_TRUE(Edit("txtName")->text().isEmpty());
    EXPECT_EQ(Action()->currentText(), QStringLiteral("open"));
    EXPECT_EQ(dialog->ShownEntry(), -1);
    EXPECT_TRUE(List()->selectedItems().isEmpty());
    EXPECT_TRUE(toolsChanged);

    // Nothing is shown after a removal, so this add only appends. With an entry still marked as
    // shown, the values would first overwrite B, as in the test of adding while one is shown.
    Fill({"C", "/bin/c", "", "", ""});
    Click("cmdAdd");
    EXPECT_EQ(Names(), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(tools[0].Application, "/bin/b");
}

TEST_F(ToolDialogFixture, UnknownVerbIsKeptWhileItsEntryIsShown) {
    tools = {{"A", "/bin/a", "", "", "edit"}, {"B", "/bin/b", "", "", ""}};
    Open();
    ChooseRow(0);
    // A verb that is not among the offered ones is still shown as it is instead of falling back to
    // open.
    EXPECT_EQ(Action()->currentText(), QStringLiteral("edit"));
    // The edit makes leaving the row store the entry, which must write edit back and not one of
    // the offered verbs.
    Type("txtParameter", "-p");
    ChooseRow(1);
    EXPECT_EQ(tools[0].Operation, "edit");
    EXPECT_EQ(Action()->currentText(), QStringLiteral("open"));  // empty shows open
    // The extra verb is gone from the box once another entry is shown, so foreign verbs do not
    // pile up.
    EXPECT_EQ(Action()->count(), 3);
}

TEST_F(ToolDialogFixture, SymbolsToggleTheHeight) {
    Open();
    // Taken before the first click, so that the second click can be checked to bring back exactly
    // this height.
    const int collapsed = dialog->height();
    Click("cmdExplanation");
    EXPECT_TRUE(dialog->SymbolsExpanded());
    EXPECT_GT(dialog->height(), collapsed);
    const QString text = dialog->findChild<QLabel*>("lblExplanation")->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("%1 : 「リストを出力するファイル」のフルパス名\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("%2 : 前々回作成したファイルのフルパス名")));
    Click("cmdExplanation");
    EXPECT_EQ(dialog->height(), collapsed);
}

TEST_F(ToolDialogFixture, ClosingWithoutChangeLeavesTheMenu) {
    tools = {{"A", "/bin/a", "", "", "open"}};
    Open();
    ChooseRow(0);
    Click("cmdClose");
    // Showing an entry is no change, so closing skips the callback and the menu stays as it is.
    EXPECT_EQ(rebuilt, 0);
    EXPECT_FALSE(toolsChanged);
}

}  // namespace
}  // namespace kelvane::ui
