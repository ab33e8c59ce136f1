/*
 * Shows a run's questions, progress and state changes as Qt widgets, and passes the user's wish to
 * stop back to the run. The windows are held in QPointers, which Qt clears when a widget is
 * destroyed, so the setters do nothing once their window is gone. The progress setters have an
 * effect only between OpenProgress and CloseProgress. The run gets its events delivered through
 * ProcessPendingInput and WhileWaiting, and after each round a pending close of the main window is
 * turned into a cancel request. From then on messages go to the console object instead of a box.
 */
#include "ui/qt_user_interface.h"

#include <QApplication>
#include <QIcon>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QWindow>

#include "ui/main_window.h"
#include "ui/ui_metrics.h"

namespace kelvane::ui {

QtUserInterface::QtUserInterface(frmMain* main, std::function<void()> requestCancel)
    : m_main(main), m_requestCancel(std::move(requestCancel)) {}

QtUserInterface::~QtUserInterface() { CloseProgress(); }

// Null when the main window is gone, or disabled with no visible progress window; the box then
// opens without a parent.
QWidget* QtUserInterface::BoxOwner() const {
    if (m_progress && m_progress->isVisible()) return m_progress;
    if (m_main && m_main->isEnabled()) return m_main;
    return nullptr;
}

bool QtUserInterface::Closing() const { return m_main && m_main->ClosePending(); }

// The callback runs again after each round of events while the close is pending, so it must bear
// repeated calls.
void QtUserInterface::CancelWhenClosing() {
    if (Closing() && m_requestCancel) m_requestCancel();
}

MessageAnswer QtUserInterface::ShowMessage(const std::string& text, const std::string& title,
                                           MessageIcon icon, MessageButtons buttons) {
    // Once the user closed the window, the run's last words go to stderr
    // and a question is answered Cancel.
    if (Closing()) return m_console.ShowMessage(text, title, icon, buttons);
    QMessageBox::Icon qtIcon = QMessageBox::NoIcon;
    switch (icon) {
        case MessageIcon::None:
            qtIcon = QMessageBox::NoIcon;
            break;
        case MessageIcon::Error:
            qtIcon = QMessageBox::Critical;
            break;
        case MessageIcon::Question:
            qtIcon = QMessageBox::Question;
            break;
        case MessageIcon::Information:
            qtIcon = QMessageBox::Information;
            break;
        case MessageIcon::Warning:
            qtIcon = QMessageBox::Warning;
            break;
    }
    QMessageBox box(qtIcon, Q(title), DisplayText(text), QMessageBox::NoButton, BoxOwner());
    box.setFont(DialogFont());
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    QPushButton* cancel = nullptr;
    if (buttons == MessageButtons::OkCancel)
        cancel = box.addButton(QString::fromUtf8(kCancelCaption), QMessageBox::RejectRole);
    box.setDefaultButton(ok);
    // Esc and the title bar's close button count as this button: Cancel where there is one, else
    // OK, so a box with OK alone answers Ok when dismissed that way.
    box.setEscapeButton(cancel ? static_cast<QAbstractButton*>(cancel) : ok);
    KeepTitleVisible(box);
    box.exec();
    // Anything but a click on OK is Cancel, also when no button was clicked.
    return box.clickedButton() == static_cast<QAbstractButton*>(ok) ? MessageAnswer::Ok
                                                                    : MessageAnswer::Cancel;
}

std::string QtUserInterface::InputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultText) {
    QInputDialog dialog(BoxOwner());
    dialog.setFont(DialogFont());
    dialog.setWindowTitle(Q(title));
    dialog.setLabelText(DisplayText(prompt));
    dialog.setTextValue(Q(defaultText));
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QString::fromUtf8(kCancelCaption));
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) button->setIcon(QIcon());
    KeepTitleVisible(dialog);
    // Cancel gives an empty string, the same as accepting an empty field, so callers cannot tell
    // the two apart.
    if (dialog.exec() != QDialog::Accepted) return {};
    return S(dialog.textValue());
}

void QtUserInterface::OpenProgress() {
    CloseProgress();
    m_progress = new frmProgress(m_main, m_requestCancel);
    // Closing must not delete the window; its lifetime ends in CloseProgress.
    m_progress->setAttribute(Qt::WA_DeleteOnClose, false);
    m_progress->winId();  // a window handle, so that it can be owned
    // Set before show(), so that the window manager knows the owner when the window appears.
    // windowHandle() is null for a window without a native handle, hence the checks.
    if (m_main && m_main->windowHandle() && m_progress->windowHandle())
        m_progress->windowHandle()->setTransientParent(m_main->windowHandle());
    m_progress->show();
    m_progress->raise();
    m_progress->activateWindow();
}

void QtUserInterface::SetProgressText(const std::string& text) {
    if (m_progress) m_progress->SetStepText(Q(text));
}

void QtUserInterface::SetProgressLabel(const std::string& text) {
    if (m_progress) m_progress->SetCountText(Q(text));
}

void QtUserInterface::SetProgressReading(const std::string& text) {
    if (m_progress) m_progress->SetReadingText(Q(text));
}

void QtUserInterface::SetProgressBar(std::size_t done, std::size_t total) {
    if (m_progress) m_progress->DrawBar(done, total);
}

void QtUserInterface::CloseProgress() {
    if (!m_progress) return;
    m_progress->hide();
    // Deleting clears the QPointer, so later setters and a second CloseProgress find null and
    // return.
    delete m_progress.data();
}

void QtUserInterface::ProcessPendingInput() {
    // These events may include the user's close, so the check for it comes after them.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    CancelWhenClosing();
}

void QtUserInterface::WhileWaiting() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    CancelWhenClosing();
}

void QtUserInterface::EnableMainWindow(bool enabled) {
    if (!m_main) return;
    // Disabling the window takes the focus from its control; the control
    // that had it gets it back after the run.
    if (!enabled && m_main->isEnabled()) m_focusBeforeRun = m_main->focusWidget();
    m_main->setEnabled(enabled);
    if (!enabled) return;
    m_main->activateWindow();
    // The remembered control may have been deleted, disabled or hidden during the run; then cmdOK
    // takes the focus, and without it the window itself.
    QWidget* focus = m_focusBeforeRun;
    if (!focus || !focus->isEnabled() || !focus->isVisibleTo(m_main))
        focus = m_main->findChild<QWidget*>(QStringLiteral("cmdOK"));
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);
    else
        m_main->setFocus();
    m_focusBeforeRun.clear();
}

void QtUserInterface::OptionsChanged() {
    if (m_main) m_main->RefreshFromOptions();
}

void QtUserInterface::SetCaption(const std::string& caption) {
    if (m_main) m_main->setWindowTitle(Q(caption));
}

}  // namespace kelvane::ui
