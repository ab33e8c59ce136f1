#include "ui/file_pickers.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include "ui/desktop_services.h"
#include "ui/ui_metrics.h"

namespace kelvane::ui {
namespace {

// Qt's own file dialog, with the existence checks and the overwrite question
// of the open-file-name flags asked in Japanese.
class PickerDialog : public QFileDialog {
public:
    PickerDialog(QWidget* parent, int32_t flags) : QFileDialog(parent), m_flags(flags) {}

    void accept() override {
        const QStringList files = selectedFiles();
        if (files.isEmpty()) return QFileDialog::accept();
        const QFileInfo info(files.first());
        if (info.isDir()) return QFileDialog::accept();  // opens the folder
        const QString shown = QDir::toNativeSeparators(info.absoluteFilePath());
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

// "*.txt;*.log" -> "*.txt *.log"; "*.*" means every name, also one without
// a dot, as on the system the filters were written for.
QString QtPatterns(const std::string& pattern) {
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
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        out.push_back({S(parts[i]), S(parts[i + 1])});
    return out;
}

QString SuffixOfPattern(const std::string& pattern) {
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
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setOption(QFileDialog::HideNameFilterDetails, true);
    dialog->setOption(QFileDialog::DontConfirmOverwrite, true);  // PickerDialog asks
    dialog->setWindowTitle(Q(DialogTitle));
    dialog->setAcceptMode(kind == 2 ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setLabelText(QFileDialog::LookIn, QStringLiteral("場所:"));
    dialog->setLabelText(QFileDialog::FileName, QStringLiteral("ファイル名(&N):"));
    dialog->setLabelText(QFileDialog::FileType, QStringLiteral("ファイルの種類:"));
    dialog->setLabelText(QFileDialog::Accept,
                         kind == 2 ? QStringLiteral("保存(&S)") : QStringLiteral("開く(&O)"));
    dialog->setLabelText(QFileDialog::Reject, QStringLiteral("キャンセル"));

    const std::vector<FilterEntry> entries = ParseFilter(m_filter);
    QStringList qtFilters;
    for (const auto& e : entries)
        qtFilters << Q(e.description) + " (" + QtPatterns(e.pattern) + ")";
    int selected = 0;
    if (!entries.empty()) {
        dialog->setNameFilters(qtFilters);
        if (FilterIndex >= 1 && FilterIndex <= int(entries.size())) selected = FilterIndex - 1;
        dialog->selectNameFilter(qtFilters[selected]);
        dialog->setDefaultSuffix(SuffixOfPattern(entries[std::size_t(selected)].pattern));
        // A name typed without an extension takes the one of the entry shown.
        QFileDialog* raw = dialog.get();
        QObject::connect(
            raw, &QFileDialog::filterSelected, raw, [raw, qtFilters, entries](const QString& f) {
                const auto i = qtFilters.indexOf(f);
                if (i >= 0) raw->setDefaultSuffix(SuffixOfPattern(entries[std::size_t(i)].pattern));
            });
    } else {
        dialog->setDefaultSuffix(SuffixOfPattern(DefaultExt));
    }

    if (!InitDir.empty()) dialog->setDirectory(Q(InitDir));
    QString initialName = Q(FileName);
    if (MaxFileSize > 0 && initialName.size() > MaxFileSize - 1)
        initialName.truncate(MaxFileSize - 1);
    if (!initialName.isEmpty()) dialog->selectFile(initialName);
    return dialog;
}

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

void cCommonDlg::ShowHelp() {
    m_action = 6;
    if (HelpFile.empty() || HelpCommand == 0) return;
    OpenUrl(QUrl::fromLocalFile(Q(HelpFile)));
}

}  // namespace kelvane::ui
