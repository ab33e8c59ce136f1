/*
 * Edits the caller's tool list through a list box and five fields. Row i of the list box always
 * stands for m_tools[i], so each command changes both. A selection change runs SelectEntry, which
 * first lets Commit write the edited fields back to entry m_shown and then lets Load fill them
 * from the new row. m_edited marks input not yet written, and m_loading silences the signal
 * handlers while the code itself changes the widgets. Closing passes through done, which commits
 * the last edits before it calls back.
 */
#include "ui/tool_dialog.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include "engine/list_options.h"
#include "os/locale_text.h"
#include "ui/file_drop.h"
#include "ui/file_pickers.h"
#include "ui/ui_metrics.h"

namespace kelvane::ui {
namespace {

// The order gives the combo box index, and SetOperation counts on there being exactly three.
const char* const kOperations[] = {"open", "print", "explore"};
// Client heights of the collapsed and the expanded dialog.
constexpr int kCollapsedTwips = 3255;
constexpr int kExpandedTwips = 4815;
// The least width, 6135 / 15 = 409 pixels at 96 dpi; the constructor widens it for a long frame
// title.
constexpr int kWidthTwips = 6135;

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, int left, int top) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromUtf8(name));
    label->adjustSize();
    label->move(Twips(left), Twips(top));
    return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, int left, int top, int width) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromUtf8(name));
    PlaceTwips(edit, left, top, width, 270);
    return edit;
}

// In a dialog push buttons are auto-default, so Enter in a field would press one; switching that
// off leaves Enter without effect on them.
QPushButton* MakeButton(QWidget* parent, const char* name, const char* text, int left, int top) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(QString::fromUtf8(name));
    button->setAutoDefault(false);
    PlaceTwips(button, left, top, 975, 375);
    return button;
}

}  // namespace

std::size_t NameBytesInCodePage932(const std::string& name) {
    return os::ConvertEncoding(name, "UTF-8", "CP932").size();
}

// tools and toolsChanged are kept as references and must outlive the dialog. The controls are
// first placed at fixed twips positions, then shifted for the real font, and the signals are
// connected last but for the filling of the list.
frmTool::frmTool(QWidget* owner, std::vector<ToolEntry>& tools, bool& toolsChanged,
                 std::function<void()> onClosedChanged)
    : QDialog(owner),
      m_tools(tools),
      m_toolsChanged(toolsChanged),
      m_onClosedChanged(std::move(onClosedChanged)) {
    setObjectName(QStringLiteral("frmTool"));
    setWindowTitle(QStringLiteral("ツールの登録"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(DialogFont());
    m_message = [this](const QString& text) {
        QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kAppTitle), text,
                        QMessageBox::NoButton, this);
        box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box.exec();
    };

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lstToolList"));
    m_list->setGeometry(TwipsRect(120, 120, 2895, 2220));

    QLabel* label1 = MakeLabel(this, "Label1", "説明(&N):", 3120, 120);
    m_name = MakeEdit(this, "txtName", 3120, 360, 2895);
    QLabel* label2 = MakeLabel(this, "Label2", "アプリケーション(&L):", 3120, 720);
    m_application = MakeEdit(this, "txtApplication", 3120, 960, 2535);
    auto* reference = new QPushButton(QStringLiteral("..."), this);
    reference->setObjectName(QStringLiteral("cmdReference"));
    reference->setAutoDefault(false);
    QLabel* label5 = MakeLabel(this, "Label5", "パラメータ(&P):", 3120, 1320);
    m_parameter = MakeEdit(this, "txtParameter", 3120, 1560, 2895);
    QLabel* label3 = MakeLabel(this, "Label3", "デフォルトディレクトリ(&D):", 3120, 1920);
    m_directory = MakeEdit(this, "txtDefaultDirectory", 3120, 2160, 2895);
    QLabel* label4 = MakeLabel(this, "Label4", "アクション(&A):", 3120, 2520);
    m_operation = new QComboBox(this);
    m_operation->setObjectName(QStringLiteral("cmbOparation"));
    PlaceTwips(m_operation, 3120, 2760, 2895, 300);
    for (const char* op : kOperations) m_operation->addItem(QString::fromUtf8(op));
    label1->setBuddy(m_name);
    label2->setBuddy(m_application);
    label5->setBuddy(m_parameter);
    label3->setBuddy(m_directory);
    label4->setBuddy(m_operation);

    QPushButton* add = MakeButton(this, "cmdAdd", "追加(&I)", 120, 2400);
    QPushButton* remove = MakeButton(this, "cmdRemove", "削除(&R)", 120, 2760);
    QPushButton* up = MakeButton(this, "cmdUp", "上へ(&U)", 1080, 2400);
    QPushButton* down = MakeButton(this, "cmdDown", "下へ(&D)", 1080, 2760);
    QPushButton* symbols = MakeButton(this, "cmdExplanation", "記号(&S)", 2040, 2400);
    QPushButton* close = MakeButton(this, "cmdClose", "閉じる(&C)", 2040, 2760);

    m_frame = new QGroupBox(
        QStringLiteral("アプリケーション、パラメータ、デフォルトディレクトリで使用できる記号"),
        this);
    m_frame->setObjectName(QStringLiteral("Frame1"));
    m_frame->setGeometry(TwipsRect(120, 3240, 5895, 1455));
    m_explanation = new QLabel(m_frame);
    m_explanation->setObjectName(QStringLiteral("lblExplanation"));
    m_explanation->setFont(FixedPitchFont());
    m_explanation->move(Twips(240), Twips(240));

    // The layout is drawn for a font of 12-pixel lines; a taller or wider
    // font moves and widens the controls as far as needed, so that nothing
    // is covered or cut.
    const int fieldsLeft = Twips(3120);
    QFontMetrics titleMetrics(m_frame->font());
    // The frame title must fit between margins of 120 twips. At 96 dpi with a short title the
    // width stays 409, which gives fields of 409 - 8 - 208 = 193 pixels, the 2895 twips they were
    // placed with.
    const int width =
        std::max(Twips(kWidthTwips),
                 titleMetrics.horizontalAdvance(m_frame->title()) + Twips(120) * 2 + Pixels(24));
    const int fieldWidth = width - Twips(120) - fieldsLeft;
    // Listed from top to bottom: each row is pushed below the one before it, whose final position
    // must already be known.
    const std::pair<QLabel*, QWidget*> rows[] = {{label1, m_name},
                                                 {label2, m_application},
                                                 {label5, m_parameter},
                                                 {label3, m_directory},
                                                 {label4, m_operation}};
    const QWidget* previous = nullptr;
    for (const auto& [label, field] : rows) {
        if (previous) KeepBelow(label, previous, Pixels(6));
        KeepBelow(field, label, Pixels(1));
        field->setGeometry(fieldsLeft, field->y(), fieldWidth, field->height());
        previous = field;
    }
    // The "..." button is at least as wide as the edit is high. With an 18-pixel edit and
    // 193-pixel fields it gets 18, and the edit keeps 193 - 18 - 7 = 168.
    const int referenceWidth = std::max(Twips(255), m_application->height());
    m_application->resize(fieldWidth - referenceWidth - Twips(105), m_application->height());
    reference->setGeometry(fieldsLeft + fieldWidth - referenceWidth, m_application->y(),
                           referenceWidth, m_application->height());
    // The buttons sit at the bottom of the field column, the list above them.
    const int fieldsBottom = m_operation->geometry().bottom() + 1;
    // QRect::bottom() is the last row inside, hence the + 1. With the fields ending at 230 and the
    // buttons at 209, buttons and list bottom both go down by 21, which keeps the gap between
    // them; the collapsed height becomes max(217, 230 + 8) = 238. Buttons already lower than the
    // fields stay where they are.
    const int lower = std::max(0, fieldsBottom - (close->geometry().bottom() + 1));
    for (QPushButton* b : {add, remove, up, down, symbols, close}) b->move(b->x(), b->y() + lower);
    m_list->resize(m_list->width(), m_list->height() + lower);
    m_collapsedHeight = std::max(Twips(kCollapsedTwips), fieldsBottom + Twips(120));
    // The frame starts exactly where the collapsed window ends, so ToggleSymbols shows or hides it
    // by changing the window height alone.
    m_frame->setGeometry(Twips(120), m_collapsedHeight, width - 2 * Twips(120), m_frame->height());
    m_explanation->move(m_explanation->x(), std::max(m_explanation->y(), GroupContentTop(m_frame)));
    // Room for the six lines ToggleSymbols sets; a further symbol line there needs a larger factor
    // here.
    const int labelHeight = 6 * QFontMetrics(m_explanation->font()).lineSpacing();
    m_frame->resize(m_frame->width(),
                    std::max(m_frame->height(), m_explanation->y() + labelHeight + Pixels(8)));
    m_expandedHeight =
        std::max(Twips(kExpandedTwips), m_frame->geometry().bottom() + 1 + Twips(120));
    m_width = width;
    setFixedSize(m_width, m_collapsedHeight);

    // The shown entry follows the selection (not the focus frame, which the
    // list puts on its first line when it gets the focus).
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        if (!m_loading) SelectEntry(SelectedRow());
    });
    // textEdited reports typing but not setText, so loading an entry does not count as an edit.
    // The file drop and ChooseProgram, which use setText, therefore set m_edited themselves.
    for (QLineEdit* edit : {m_name, m_application, m_parameter, m_directory})
        connect(edit, &QLineEdit::textEdited, this, [this] { m_edited = true; });
    // currentIndexChanged also fires when the code changes the index, so this one needs the
    // m_loading test.
    connect(m_operation, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading) m_edited = true;
    });
    for (QLineEdit* edit : {m_application, m_directory}) {
        new FileDropFilter(edit, nullptr, [this, edit](const QString& path) {
            edit->setText(path);
            m_edited = true;
        });
    }
    connect(reference, &QPushButton::clicked, this, &frmTool::ChooseProgram);
    connect(add, &QPushButton::clicked, this, &frmTool::Add);
    connect(remove, &QPushButton::clicked, this, &frmTool::Remove);
    connect(up, &QPushButton::clicked, this, &frmTool::Up);
    connect(down, &QPushButton::clicked, this, &frmTool::Down);
    connect(symbols, &QPushButton::clicked, this, &frmTool::ToggleSymbols);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    // The list opens with nothing selected and no entry shown; m_loading keeps the filling from
    // calling SelectEntry.
    m_loading = true;
    for (const ToolEntry& tool : m_tools) m_list->addItem(Q(tool.Name));
    m_list->setCurrentRow(-1);
    m_list->clearSelection();
    m_loading = false;
    ClearFields();

    if (owner) move(owner->frameGeometry().center() - rect().center());
}

ToolEntry frmTool::Fields() const {
    return {S(m_name->text()), S(m_application->text()), S(m_parameter->text()),
            S(m_directory->text()), S(m_operation->currentText())};
}

// An empty name or application is refused silently, a name that is too long with a message. The
// limit counts code page 932 bytes: "ツール" takes 6 there, though 9 in UTF-8, and exactly 235 bytes
// still pass.
bool frmTool::Acceptable() {
    const std::string name = S(m_name->text());
    if (name.empty() || m_application->text().isEmpty()) return false;
    if (NameBytesInCodePage932(name) > kMaxToolNameBytes) {
        m_message(QStringLiteral("説明は 235 文字 (半角の場合) 以内で指定して下さい。"));
        return false;
    }
    return true;
}

// Writes the fields to the shown entry, not to the selected row: when the selection has just
// changed, m_shown still names the old entry, the one the edits belong to.
void frmTool::Commit() {
    if (!m_edited || m_shown < 0 || m_shown >= int(m_tools.size())) return;
    // Cleared before the check, so a refused edit brings up its message once and is not tried
    // again by the next Commit.
    m_edited = false;
    if (!Acceptable()) return;  // the edits are lost
    m_tools[std::size_t(m_shown)] = Fields();
    m_list->item(m_shown)->setText(m_name->text());
    m_toolsChanged = true;
}

// Changing the items can fire currentIndexChanged, so callers hold m_loading on.
void frmTool::SetOperation(const std::string& operation) {
    // A verb other than the three (edited outside the program) is offered
    // while its entry is shown, so that a commit keeps it.
    while (m_operation->count() > 3) m_operation->removeItem(3);
    // An empty operation shows as "open", and a later commit stores that. "edit" matches none of
    // the three, so it is added as item 3 and selected.
    int index = 0;
    for (int i = 0; i < 3; ++i)
        if (operation == kOperations[i]) index = i;
    if (!operation.empty() && operation != kOperations[index]) {
        m_operation->addItem(Q(operation));
        index = 3;
    }
    m_operation->setCurrentIndex(index);
}

// row must be valid, as it is not checked here. m_shown and m_edited are set last, when the fields
// already hold the new entry.
void frmTool::Load(int row) {
    m_loading = true;
    const ToolEntry& tool = m_tools[std::size_t(row)];
    m_name->setText(Q(tool.Name));
    m_application->setText(Q(tool.Application));
    m_parameter->setText(Q(tool.Parameter));
    m_directory->setText(Q(tool.DefaultDirectory));
    SetOperation(tool.Operation);
    m_loading = false;
    m_shown = row;
    m_edited = false;
}

void frmTool::ClearFields() {
    m_loading = true;
    for (QLineEdit* edit : {m_name, m_application, m_parameter, m_directory}) edit->clear();
    SetOperation("open");
    m_loading = false;
    m_shown = -1;
    m_edited = false;
}

// m_loading is a plain flag, not a count: this leaves it false, so a caller that needs it on must
// end its own section first, as Remove does.
void frmTool::SelectRowQuietly(int row) {
    m_loading = true;
    m_list->setCurrentRow(row);
    if (row < 0) m_list->clearSelection();
    m_loading = false;
}

// Commit has to come first, because Load overwrites both the fields and m_shown. With no valid row
// the fields keep their text but belong to no entry, so a later Commit writes nothing.
void frmTool::SelectEntry(int row) {
    Commit();
    if (row < 0 || row >= int(m_tools.size())) {
        m_shown = -1;
        return;
    }
    SelectRowQuietly(row);
    Load(row);
}

void frmTool::Add() {
    if (!Acceptable()) return;
    m_tools.push_back(Fields());
    m_list->addItem(m_name->text());
    m_toolsChanged = true;
    SelectEntry(int(m_tools.size()) - 1);
}

// Goes by the selection, not the current row, which a list can have with nothing selected; -1
// means none.
int frmTool::SelectedRow() const {
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    return selected.isEmpty() ? -1 : m_list->row(selected.first());
}

void frmTool::Remove() {
    const int row = SelectedRow();
    if (row < 0 || row >= int(m_tools.size())) return;
    m_tools.erase(m_tools.begin() + row);
    // Taking the item out may move the selection while m_shown still holds the old index. Without
    // the flag SelectEntry would run and Commit could write the removed entry's edits over the one
    // that moved into its place.
    m_loading = true;
    // takeItem gives up ownership of the item, so it is deleted here.
    delete m_list->takeItem(row);
    m_loading = false;
    SelectRowQuietly(-1);
    ClearFields();
    m_toolsChanged = true;
}

// The test row <= 0 covers both no selection (-1) and the top row.
void frmTool::Up() {
    const int row = SelectedRow();
    if (row <= 0 || row >= int(m_tools.size())) return;
    // Pending edits go in before the swap, so that they travel with their entry. From row 2,
    // entries 1 and 2 change places, and Load(1) then points m_shown at the moved entry.
    Commit();
    std::swap(m_tools[std::size_t(row - 1)], m_tools[std::size_t(row)]);
    m_list->item(row - 1)->setText(Q(m_tools[std::size_t(row - 1)].Name));
    m_list->item(row)->setText(Q(m_tools[std::size_t(row)].Name));
    SelectRowQuietly(row - 1);
    Load(row - 1);
    m_toolsChanged = true;
}

// Mirrors Up; row + 1 must still be a valid index, so the last row stays put.
void frmTool::Down() {
    const int row = SelectedRow();
    if (row < 0 || row + 1 >= int(m_tools.size())) return;
    Commit();
    std::swap(m_tools[std::size_t(row)], m_tools[std::size_t(row + 1)]);
    m_list->item(row)->setText(Q(m_tools[std::size_t(row)].Name));
    m_list->item(row + 1)->setText(Q(m_tools[std::size_t(row + 1)].Name));
    SelectRowQuietly(row + 1);
    Load(row + 1);
    m_toolsChanged = true;
}

// Compares with the midpoint: for heights of 217 and 321 anything from 269 up counts as expanded.
bool frmTool::SymbolsExpanded() const {
    return height() >= (m_collapsedHeight + m_expandedHeight) / 2;
}

void frmTool::ToggleSymbols() {
    if (SymbolsExpanded()) {
        setFixedSize(m_width, m_collapsedHeight);
        return;
    }
    m_explanation->setText(
        QStringLiteral("%1 : 「リストを出力するファイル」のフルパス名\n"
                       "%c : 「リストを出力するファイル」のファイル名（拡張子あり）\n"
                       "%x : 「リストを出力するファイル」のファイル名（拡張子なし）\n"
                       "%p : 「リストを出力するファイル」のフォルダ名\n"
                       "%f : 「フォルダの指定」のフォルダ名\n"
                       "%2 : 前々回作成したファイルのフルパス名"));
    m_explanation->adjustSize();
    setFixedSize(m_width, m_expandedHeight);
}

cCommonDlg frmTool::ProgramDialog() {
    cCommonDlg dialog;
    dialog.SetForm(this);
    dialog.CancelError = true;
    dialog.DialogTitle = "ツールとして登録するプログラムを選択";
    // Programs here carry an execute bit rather than an extension, so that
    // entry is offered beside the .exe one and shown first.
    dialog.SetFilter("EXE ファイル (*.exe)|*.exe|実行ファイル|*|すべてのファイル(*.*)|*.*");
    // Both values name the second pair of the filter above, counted from 1.
    dialog.ExecutableFilter = 2;
    dialog.FilterIndex = 2;
    dialog.flags = kOfnHideReadOnly | kOfnFileMustExist;
    return dialog;
}

void frmTool::ChooseProgram() {
    cCommonDlg dialog = ProgramDialog();
    dialog.ShowOpen();
    // A cancelled picker or an empty name leaves the field and m_edited as they were.
    if (dialog.CancelButton() || dialog.FileName.empty()) return;
    m_application->setText(Q(dialog.FileName));
    m_edited = true;
}

// The close button, Esc and the title bar all arrive here by way of reject(). Commit runs first,
// as it may be what sets m_toolsChanged. The flag is the caller's and is not cleared here, so one
// already set on opening also triggers the callback.
void frmTool::done(int result) {
    Commit();
    if (m_toolsChanged && m_onClosedChanged) m_onClosedChanged();
    QDialog::done(result);
}

}  // namespace kelvane::ui
