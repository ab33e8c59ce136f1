/*
 * Lets the user pick a folder from a tree and keeps its path and display name. Browse builds the
 * dialog, runs it and, after OK, has TakeChoice read the tree's current item. TakeChoice finds the
 * tree by the object name that BuildBrowser gives it, so the two must agree on that name.
 */
#include "ui/folder_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/ui_metrics.h"

namespace kelvane::ui {

clsFolderDialog::clsFolderDialog() = default;
clsFolderDialog::~clsFolderDialog() = default;

void clsFolderDialog::SetFolderPath(const std::string& path) {
    // "/home/" is stored as "/home". The length test keeps "/" from becoming an empty path.
    if (path.size() > 1 && path.back() == '/')
        m_folderPath = path.substr(0, path.size() - 1);
    else
        m_folderPath = path;
}

std::unique_ptr<QDialog> clsFolderDialog::BuildBrowser() {
    auto dialog = std::make_unique<QDialog>(OwnerWindow);
    dialog->setObjectName(QStringLiteral("folderBrowser"));
    dialog->setWindowTitle(Caption.empty() ? QStringLiteral("フォルダの参照") : Q(Caption));
    dialog->setFont(DialogFont());

    auto* layout = new QVBoxLayout(dialog.get());
    auto* prompt = new QLabel(Q(Prompt), dialog.get());
    prompt->setObjectName(QStringLiteral("lblPrompt"));
    prompt->setWordWrap(true);
    layout->addWidget(prompt);

    auto* model = new QFileSystemModel(dialog.get());
    model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    model->setRootPath(QStringLiteral("/"));
    auto* tree = new QTreeView(dialog.get());
    tree->setObjectName(QStringLiteral("tvwFolders"));
    tree->setModel(model);
    // Column 0 holds the folder names; the model's other columns are hidden.
    for (int c = 1; c < model->columnCount(); ++c) tree->hideColumn(c);
    tree->header()->hide();
    // Wide enough for the prompt on one line, and at least Pixels(300).
    tree->setMinimumSize(
        std::max(Pixels(300), prompt->fontMetrics().horizontalAdvance(prompt->text()) + Pixels(8)),
        Pixels(280));
    layout->addWidget(tree);

    auto* status = new QLabel(dialog.get());
    status->setObjectName(QStringLiteral("lblStatus"));
    status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(status);

    auto* buttons = new QDialogButtonBox(dialog.get());
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("cmdOK"));
    buttons->addButton(QString::fromUtf8(kCancelCaption), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog.get(), &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog.get(), &QDialog::reject);

    // OK only on an item with a file-system path; the status line shows it.
    auto update = [model, tree, status, ok] {
        const QString path =
            tree->currentIndex().isValid() ? model->filePath(tree->currentIndex()) : QString();
        status->setText(path);
        ok->setEnabled(!path.isEmpty());
    };
    QObject::connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, dialog.get(),
                     update);

    if (!m_folderPath.empty()) {
        // A stored folder that no longer exists gives an invalid index, and the dialog then opens
        // without a preselection.
        const QModelIndex start = model->index(Q(m_folderPath));
        if (start.isValid()) {
            const QString path = Q(m_folderPath);
            auto reveal = [tree, model, path] {
                // The index is looked up again from the path on each call, since the model's rows
                // change while folders load. Expanding the parents makes the item visible, so that
                // scrollTo has something to scroll to.
                const QModelIndex at = model->index(path);
                for (QModelIndex p = at.parent(); p.isValid(); p = p.parent()) tree->expand(p);
                tree->scrollTo(at, QAbstractItemView::PositionAtCenter);
            };
            tree->setCurrentIndex(start);
            reveal();
            // The folders load in the background; the preselected one is
            // brought into view again as its parents arrive.
            QObject::connect(model, &QFileSystemModel::directoryLoaded, tree,
                             [tree, reveal] { QTimer::singleShot(100, tree, reveal); });
        }
    }
    // Sets the first state by hand: without a preselected folder no currentChanged signal has
    // come, and OK must start disabled.
    update();
    return dialog;
}

// Leaves both stored values alone if the tree or its model is not found; without a current item
// both become empty.
void clsFolderDialog::TakeChoice(QDialog& browser) {
    auto* tree = browser.findChild<QTreeView*>(QStringLiteral("tvwFolders"));
    auto* model = tree ? qobject_cast<QFileSystemModel*>(tree->model()) : nullptr;
    if (!model) return;
    const QModelIndex index = tree->currentIndex();
    m_displayName = index.isValid() ? S(model->fileName(index)) : std::string();
    m_folderPath = index.isValid() ? S(model->filePath(index)) : std::string();
}

bool clsFolderDialog::Browse() {
    std::unique_ptr<QDialog> browser = BuildBrowser();
    // Leaving here on a cancel keeps the earlier FolderPath and DisplayName.
    if (browser->exec() != QDialog::Accepted) return false;
    TakeChoice(*browser);
    return true;
}

}  // namespace kelvane::ui
