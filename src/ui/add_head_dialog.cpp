/*
 * Builds the dialog that moves heads from the catalog into the main window's list. The constructor
 * fills the list with the heads still to be offered and stores each one's category in its item,
 * which JumpToCategory() later searches. The buttons and the double click all end in
 * AddSelectedHeads(), which takes inserted heads out of the offer, so the dialog can stay open for
 * more.
 */
#include "ui/add_head_dialog.h"

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>

#include "ui/ui_metrics.h"

namespace kelvane::ui {

frmAddHead::frmAddHead(QWidget* owner, QListWidget* mainList,
                       const std::vector<std::string>& catalog, const CapabilityFlags& flags,
                       std::function<void()> onAdded)
    : QDialog(owner), m_mainList(mainList), m_onAdded(std::move(onAdded)) {
    setObjectName(QStringLiteral("frmAddHead"));
    setWindowTitle(QStringLiteral("項目の追加"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(DialogFont());

    m_categories = new QComboBox(this);
    m_categories->setObjectName(QStringLiteral("cmbCategories"));
    m_heads = new QListWidget(this);
    m_heads->setObjectName(QStringLiteral("lstHeads"));
    m_heads->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOk"));
    ok->setDefault(true);
    auto* add = new QPushButton(QStringLiteral("追加(&A)"), this);
    add->setObjectName(QStringLiteral("cmdAdd"));
    auto* cancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    // Qt makes buttons in a dialog auto-default, so a focused one would take the Enter key; with
    // this off, Enter stays with OK.
    for (QPushButton* b : {add, cancel}) b->setAutoDefault(false);

    PlaceTwips(m_categories, 120, 120, 3135, 300);
    m_heads->setGeometry(TwipsRect(120, 540, 3135, 3015));
    PlaceTwips(ok, 3360, 120, 975, 375);
    PlaceTwips(add, 3360, 600, 975, 375);
    PlaceTwips(cancel, 3360, 1080, 975, 375);

    // Categories; each entry carries its number.
    for (const HeadCategory& c : HeadCategories())
        if (CategoryOffered(c.number, flags)) m_categories->addItem(Q(c.name), c.number);
    m_categories->setCurrentIndex(0);

    // Offer every catalog head that the main list does not hold; each name of
    // the main list hides at most one catalog entry.
    std::vector<std::string> present;
    for (int i = 0; i < mainList->count(); ++i) present.push_back(S(mainList->item(i)->text()));
    for (std::size_t i = 0; i < catalog.size(); ++i) {
        // Erasing the hit makes the names count: a head that is twice in the catalog and once in
        // the main list is still offered once.
        auto it = std::find(present.begin(), present.end(), catalog[i]);
        if (it != present.end()) {
            present.erase(it);
            continue;
        }
        auto* item = new QListWidgetItem(Q(catalog[i]), m_heads);
        item->setData(Qt::UserRole, CategoryOfHead(catalog, i));
    }

    // Must follow the filling, since it measures the rows, and precede the centring below, which
    // needs the final size.
    FitListToHeads({ok, add, cancel});

    // activated comes only from the user's choice, also when the same entry is chosen again. The
    // category number is read from the item data because leaving categories out shifts the
    // indexes.
    connect(m_categories, &QComboBox::activated, this,
            [this](int index) { JumpToCategory(m_categories->itemData(index).toInt()); });
    connect(add, &QPushButton::clicked, this, &frmAddHead::AddSelectedHeads);
    connect(ok, &QPushButton::clicked, this, [this] {
        AddSelectedHeads();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_heads, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // AddSelectedHeads() works on the selection, so the clicked row must be part of it.
        item->setSelected(true);
        AddSelectedHeads();
        accept();
    });

    if (owner) move(owner->frameGeometry().center() - rect().center());
}

// The layout is drawn for a narrower font: the list widens to its longest
// head, so that no horizontal scroll bar covers a row, and shows whole rows
// only; the buttons and the dialog follow.
void frmAddHead::FitListToHeads(std::initializer_list<QWidget*> buttons) {
    m_heads->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int frame = 2 * m_heads->frameWidth();
    const int widest = m_heads->count() ? m_heads->sizeHintForColumn(0) : 0;
    const int width =
        std::max(m_heads->width(),
                 widest + frame + Pixels(4) + m_heads->verticalScrollBar()->sizeHint().width());
    const int row = m_heads->count() ? m_heads->sizeHintForRow(0) : 0;
    int height = m_heads->height();
    // Rounds the inner height up to whole rows: with frame 2, height 201 and row 18, (201 - 2 +
    // 17) / 18 is 12 rows, so the height becomes 218.
    if (row > 0) height = frame + (height - frame + row - 1) / row * row;
    m_heads->resize(width, height);
    m_categories->resize(width, m_categories->height());

    // The buttons were placed for a list 3135 twips wide, so they move right by what the list has
    // gained.
    const int shift = width - Twips(3135);
    int bottom = m_heads->geometry().bottom();
    int right = m_heads->geometry().right();
    for (QWidget* b : buttons) {
        b->move(b->x() + std::max(0, shift), b->y());
        bottom = std::max(bottom, b->geometry().bottom());
        right = std::max(right, b->geometry().right());
    }
    // Qt's right() and bottom() name the last pixel inside a widget, hence the 1 before the
    // margin.
    setFixedSize(right + 1 + Twips(120), bottom + 1 + Twips(120));
}

void frmAddHead::JumpToCategory(int category) {
    for (int i = 0; i < m_heads->count(); ++i) {
        QListWidgetItem* item = m_heads->item(i);
        if (item->data(Qt::UserRole).toInt() != category) continue;
        // Via the last entry, so that the found one ends up at the top.
        auto* selection = m_heads->selectionModel();
        // NoUpdate moves the current entry without touching the selection, so heads already picked
        // stay picked.
        selection->setCurrentIndex(m_heads->model()->index(m_heads->count() - 1, 0),
                                   QItemSelectionModel::NoUpdate);
        m_heads->scrollToBottom();
        selection->setCurrentIndex(m_heads->model()->index(i, 0), QItemSelectionModel::NoUpdate);
        m_heads->scrollToItem(item, QAbstractItemView::PositionAtTop);
        return;
    }
}

void frmAddHead::AddSelectedHeads() {
    int c = m_mainList->currentRow();
    if (c < 0 || c > m_mainList->count()) c = m_mainList->count();  // no current entry: the end
    bool added = false;
    // Going backwards keeps the remaining indexes valid after takeItem() and, with c fixed, keeps
    // the order: for A and C chosen, C goes in at c, then A at c pushes it down.
    for (int i = m_heads->count() - 1; i >= 0; --i) {
        QListWidgetItem* item = m_heads->item(i);
        if (!item->isSelected()) continue;
        m_mainList->insertItem(c, item->text());
        // takeItem() hands the item over to the caller, so it has to be deleted here.
        delete m_heads->takeItem(i);
        added = true;
    }
    // Runs once per call, however many heads went in, and not at all when nothing was selected.
    if (added && m_onAdded) m_onAdded();
}

}  // namespace kelvane::ui
