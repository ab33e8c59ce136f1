/*
 * Builds a Japanese file dialog out of Qt's widget dialog and runs it for the common-dialog
 * object. The properties set by the caller are turned into a configured dialog first, and showing
 * it is a separate step that copies the choice back into the same object. The filter text is the
 * shared input: its pairs give the entries shown, the suffix added to a bare name, and whether the
 * proxy model hides files that cannot be executed. The dialog subclass asks the questions that the
 * flags call for, the proxy model words the columns.
 */
#include "ui/file_pickers.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QListView>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <QUrl>

#include "os/mime_types.h"
#include "ui/desktop_services.h"
#include "ui/ui_metrics.h"

namespace kelvane::ui {
namespace {

// Qt's own file dialog, with the existence checks and the overwrite question
// of the open-file-name flags asked in Japanese.
class PickerDialog : public QFileDialog {
public:
    PickerDialog(QWidget* parent, int32_t flags) : QFileDialog(parent), m_flags(flags) {}

    // Checks in a fixed order: folder, missing path, missing file, overwriting. Returning without
    // the base call keeps the dialog open with the typed name, so the user can correct it. Only
    // the first selected file is looked at.
    void accept() override {
        const QStringList files = selectedFiles();
        if (files.isEmpty()) return QFileDialog::accept();
        const QFileInfo info(files.first());
        if (info.isDir()) return QFileDialog::accept();  // opens the folder
        const QString shown = QDir::toNativeSeparators(info.absoluteFilePath());
        // kOfnFileMustExist alone also asks for the folder, so that a wrong folder gets the
        // message about the path and not the one about the file.
        if ((m_flags & (kOfnPathMustExist | kOfnFileMustExist)) && !info.dir().exists()) {
            Warn(shown + QStringLiteral("\nパスが存在しません。\nパスを確認してください。"));
            return;
        }
        if ((m_flags & kOfnFileMustExist) && !info.exists()) {
            Warn(shown +
                 QStringLiteral("\nファイルが見つかりません。\nファイル名を確認してください。"));
            return;
        }
        if ((m_flags & kOfnOverwritePrompt) && acceptMode() == AcceptSave && info.exists()) {
            QMessageBox box(QMessageBox::Warning, windowTitle(),
                            shown + QStringLiteral(" は既に存在します。\n上書きしますか?"),
                            QMessageBox::NoButton, this);
            box.addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
            QPushButton* no = box.addButton(QStringLiteral("いいえ(&N)"), QMessageBox::NoRole);
            box.setDefaultButton(no);
            box.exec();
            // The single button with NoRole also answers Escape and the closing of the box, so
            // only a deliberate はい lets the file through.
            if (box.clickedButton() == static_cast<QAbstractButton*>(no)) return;
        }
        QFileDialog::accept();
    }

private:
    void Warn(const QString& text) {
        QMessageBox box(QMessageBox::Warning, windowTitle(), text, QMessageBox::NoButton, this);
        box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box.exec();
    }

    int32_t m_flags;
};

// The file dialog's entries in Japanese whatever the locale: headers, sizes
// in KB, dates as yyyy/MM/dd HH:mm, and the type named as the ファイルの種類
// head names it (Qt's own says "Folder"). It can also hide every file
// without an execute bit.
class PickerModel : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void SetExecutablesOnly(bool on) {
        // Filtering again runs through all rows, so an unchanged setting stops here.
        if (on == m_executablesOnly) return;
        m_executablesOnly = on;
        invalidateFilter();
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
            switch (section) {
                case 0:
                    return QStringLiteral("名前");
                case 1:
                    return QStringLiteral("サイズ");
                case 2:
                    return QStringLiteral("種類");
                case 3:
                    return QStringLiteral("更新日時");
                default:
                    break;
            }
        }
        return QSortFilterProxyModel::headerData(section, orientation, role);
    }

    // Only the display text of size, type and date is replaced. Names, icons, alignment and other
    // roles come from the base class, as does everything when the source is not a file system
    // model.
    QVariant data(const QModelIndex& index, int role) const override {
        const QFileSystemModel* files = Files();
        if (role != Qt::DisplayRole || !files || index.column() < 1 || index.column() > 3)
            return QSortFilterProxyModel::data(index, role);
        const QFileInfo info = files->fileInfo(mapToSource(index));
        const QLocale japanese(QLocale::Japanese, QLocale::Japan);
        switch (index.column()) {
            case 1:
                // As the Explorer counts: whole KB, rounded up.
                if (info.isDir()) return QString();
                // Adding 1023 before the division rounds up: 0 bytes give 0 KB, 1 byte and 1024
                // bytes give 1 KB, 1025 bytes give 2 KB.
                return japanese.toString((info.size() + 1023) / 1024) + QStringLiteral(" KB");
            case 2:
                return TypeName(info);
            default:
                return japanese.toString(info.lastModified(), QStringLiteral("yyyy/MM/dd HH:mm"));
        }
    }

    // The file system model sorts (folders first); the rows keep its order.
    void sort(int column, Qt::SortOrder order) override {
        if (sourceModel()) sourceModel()->sort(column, order);
    }

protected:
    // Folders pass even in the executables-only mode, since the user could not walk down to a
    // program otherwise.
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const QFileSystemModel* files = Files();
        if (!m_executablesOnly || !files) return true;
        const QModelIndex index = files->index(row, 0, parent);
        return files->isDir(index) || files->fileInfo(index).isExecutable();
    }

private:
    const QFileSystemModel* Files() const {
        // Null while no source is set or when it is of another class; the callers test for it.
        return qobject_cast<const QFileSystemModel*>(sourceModel());
    }

    QString TypeName(const QFileInfo& info) const {
        const std::string name = S(info.fileName());
        QString type = Q(os::FileTypeDescription(name, 0, info.isDir(), {}, m_typeDescriptions));
        if (type.isEmpty())
            type =
                info.isDir() ? QStringLiteral("ファイル フォルダー") : QStringLiteral("ファイル");
        return type;
    }

    bool m_executablesOnly = false;
    mutable os::TypeDescriptions m_typeDescriptions;  // read once per type while the picker is open
};

// The columns as wide as their contents, the names taking the rest; the
// side bar as wide as its entries.
void FitColumns(QFileDialog& dialog) {
    // The inner views are looked up by the object names Qt gives them. A view that is not found is
    // left out and the dialog still works.
    if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = details->header();
        // The last column must stop stretching, or it would compete with the names for the spare
        // width.
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int c = 1; c < header->count(); ++c)
            header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    }
    if (auto* side = dialog.findChild<QListView*>(QStringLiteral("sidebar"))) {
        const int entries = side->sizeHintForColumn(0) + 2 * side->frameWidth() + Pixels(8);
        side->setMinimumWidth(std::max(side->minimumWidth(), entries));
    }
}

// "*.txt;*.log" -> "*.txt *.log"; "*.*" means every name, also one without
// a dot, as on the system the filters were written for.
QString QtPatterns(const std::string& pattern) {
    // Blank pieces are skipped, so "" and ";" both end up as "*", and a filter never matches
    // nothing.
    QStringList out;
    for (const QString& p : Q(pattern).split(u';', Qt::SkipEmptyParts)) {
        const QString t = p.trimmed();
        out << (t == QStringLiteral("*.*") ? QStringLiteral("*") : t);
    }
    if (out.isEmpty()) out << QStringLiteral("*");
    return out.join(u' ');
}

}  // namespace

std::vector<FilterEntry> ParseFilter(const std::string& filter) {
    std::vector<FilterEntry> out;
    const QStringList parts = Q(filter).split(u'|');
    // Walks in pairs: "A|*.a|B" gives one entry, and the B without a pattern is dropped. Empty
    // parts are kept by the split, so an empty description does not shift the pairs after it. An
    // empty text gives no entries.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        out.push_back({S(parts[i]), S(parts[i + 1])});
    return out;
}

QString SuffixOfPattern(const std::string& pattern) {
    // Only the first pattern counts: "*.txt;*.log" gives "txt" and "*.tar.gz" gives "tar.gz". A
    // pattern that does not begin with "*." or has a wildcard after it gives no suffix.
    QString first = Q(pattern).split(u';').value(0).trimmed();
    if (!first.startsWith(QStringLiteral("*."))) return {};
    first = first.mid(2);
    if (first.isEmpty() || first.contains(u'*') || first.contains(u'?')) return {};
    return first;
}

cCommonDlg::cCommonDlg() : InitDir(S(QDir::currentPath())) {}
cCommonDlg::~cCommonDlg() = default;

std::unique_ptr<QFileDialog> cCommonDlg::BuildDialog(int kind) const {
    auto dialog = std::make_unique<PickerDialog>(hwndOwner, flags);
    // The proxy model and the views that FitColumns adjusts belong to Qt's widget dialog, so the
    // native one cannot be used.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setOption(QFileDialog::HideNameFilterDetails, true);
    dialog->setOption(QFileDialog::DontConfirmOverwrite, true);  // PickerDialog asks
    dialog->setWindowTitle(Q(DialogTitle));
    dialog->setAcceptMode(kind == 2 ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Accepts names of files that do not exist, which leaves the decision to the flags in
    // PickerDialog::accept.
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setLabelText(QFileDialog::LookIn, QStringLiteral("場所:"));
    dialog->setLabelText(QFileDialog::FileName, QStringLiteral("ファイル名(&N):"));
    dialog->setLabelText(QFileDialog::FileType, QStringLiteral("ファイルの種類:"));
    dialog->setLabelText(QFileDialog::Accept,
                         kind == 2 ? QStringLiteral("保存(&S)") : QStringLiteral("開く(&O)"));
    dialog->setLabelText(QFileDialog::Reject, QString::fromUtf8(kCancelCaption));
    auto* model = new PickerModel(dialog.get());
    dialog->setProxyModel(model);

    const std::vector<FilterEntry> entries = ParseFilter(m_filter);
    QStringList qtFilters;
    for (const auto& e : entries)
        qtFilters << Q(e.description) + " (" + QtPatterns(e.pattern) + ")";
    int selected = 0;
    if (!entries.empty()) {
        dialog->setNameFilters(qtFilters);
        // An index of 0, a negative one or one past the end keeps the first entry selected.
        if (FilterIndex >= 1 && FilterIndex <= int(entries.size())) selected = FilterIndex - 1;
        dialog->selectNameFilter(qtFilters[selected]);
        dialog->setDefaultSuffix(SuffixOfPattern(entries[std::size_t(selected)].pattern));
        // ExecutableFilter counts from 1 like selected + 1, so its 0 matches no entry.
        model->SetExecutablesOnly(selected + 1 == ExecutableFilter);
        // A name typed without an extension takes the one of the entry shown.
        QFileDialog* raw = dialog.get();
        // Suffix and executable filter have to follow the entry when the user switches it. The
        // lambda holds copies of the lists and the number, so the dialog does not depend on this
        // object after it is returned.
        QObject::connect(
            raw, &QFileDialog::filterSelected, raw,
            [raw, model, qtFilters, entries, executable = ExecutableFilter](const QString& f) {
                // The dialog names the entry as it shows it, without
                // the patterns that it hides.
                qsizetype i = 0;
                while (i < qtFilters.size() && f != qtFilters[i] &&
                       f != Q(entries[std::size_t(i)].description).trimmed())
                    ++i;
                // A name that matches no entry leaves the suffix and the row filter as they were.
                if (i == qtFilters.size()) return;
                raw->setDefaultSuffix(SuffixOfPattern(entries[std::size_t(i)].pattern));
                model->SetExecutablesOnly(i + 1 == executable);
            });
    } else {
        // DefaultExt is written as a pattern too ("*.ini" gives "ini"), and it is used only when
        // the filter text has no entries.
        dialog->setDefaultSuffix(SuffixOfPattern(DefaultExt));
    }

    // The folder is set before the name: a FileName with a full path then moves the dialog on to
    // its own folder.
    if (!InitDir.empty()) dialog->setDirectory(Q(InitDir));
    QString initialName = Q(FileName);
    // One less than MaxFileSize is kept: 255 cuts the proposed name to 254 characters. The limit
    // does not apply to what the user picks.
    if (MaxFileSize > 0 && initialName.size() > MaxFileSize - 1)
        initialName.truncate(MaxFileSize - 1);
    if (!initialName.isEmpty()) dialog->selectFile(initialName);
    FitColumns(*dialog);
    const QSize hint = dialog->sizeHint();
    dialog->resize(std::max(hint.width(), Pixels(640)), std::max(hint.height(), Pixels(420)));
    return dialog;
}

// Clears the result of an earlier use before the dialog runs. A choice fills FileName with the
// full path and FileTitle with the bare name. After a cancel, CancelButton() is true and FileName
// empty only if CancelError was set; otherwise FileName keeps its old text.
void cCommonDlg::Show(int kind) {
    m_action = kind;
    m_cancelButton = false;
    m_errNumber = 0;
    std::unique_ptr<QFileDialog> dialog = BuildDialog(kind);
    if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
        const QString chosen = dialog->selectedFiles().first();
        FileName = S(chosen);
        FileTitle = S(QFileInfo(chosen).fileName().trimmed());
        return;
    }
    if (CancelError) {
        m_cancelButton = true;
        FileName.clear();
    }
}

void cCommonDlg::ShowOpen() { Show(1); }
void cCommonDlg::ShowSave() { Show(2); }

// The action is recorded even when the call then does nothing because of an empty HelpFile or a
// zero HelpCommand.
void cCommonDlg::ShowHelp(std::function<void()> failed) {
    m_action = 6;
    if (HelpFile.empty() || HelpCommand == 0) return;
    OpenUrl(QUrl::fromLocalFile(Q(HelpFile)), std::move(failed));
}

}  // namespace kelvane::ui
