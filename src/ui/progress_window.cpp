/*
 * Shows how a run is going: a step text of at most two lines, a count and a blue bar, with a
 * button that reports a wish to stop. The frmProgress setters store or pass on what they are
 * given, and ShowStep shortens the texts with FitStepText before they reach the text box. The bar
 * is drawn into an image that ProgressPicture keeps, so painting only copies pixels. Nothing here
 * stops the run or closes the window; the button just calls the function given to the constructor.
 */
#include "ui/progress_window.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextEdit>
#include <QTextLayout>

#include "ui/ui_metrics.h"

namespace kelvane::ui {

namespace {

// The lines text takes when wrapped as the step text box wraps it.
int LinesNeeded(const QString& text, const QFont& font, int width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides how much text this line takes, so it must be set before the next
        // createLine().
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return lines;
}

}  // namespace

QString FitStepText(const QString& text, const QFont& font, int width, int lines) {
    if (width <= 0 || LinesNeeded(text, font, width) <= lines) return text;
    // Cut from the middle of the path, so that its start and the end of the
    // text ("を検索中…") stay visible.
    const QFontMetrics metrics(font);
    // At least 1, or the loop below could never end.
    const int step = std::max(1, metrics.averageCharWidth());
    // Wrapping can leave unused space at line ends, so text that fits width * lines pixels may
    // still need an extra line. With width 257, 2 lines and step 6, the rooms tried are 514, 508,
    // 502 and so on until the wrapped text fits.
    for (int room = width * lines; room > step; room -= step) {
        const QString elided = metrics.elidedText(text, Qt::ElideMiddle, room);
        if (LinesNeeded(elided, font, width) <= lines) return elided;
    }
    return metrics.elidedText(text, Qt::ElideMiddle, width);
}

ProgressPicture::ProgressPicture(QWidget* parent) : QWidget(parent) {
    // paintEvent covers its whole area from the image, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ProgressPicture::resizeEvent(QResizeEvent*) { EnsureImage(); }

// Keeps the image at the widget's size. What was drawn stays at the top left, and new area is
// white.
void ProgressPicture::EnsureImage() {
    if (m_image.size() == size()) return;
    QImage grown(size(), QImage::Format_RGB32);
    grown.fill(Qt::white);
    if (!m_image.isNull()) {
        QPainter p(&grown);
        p.drawImage(0, 0, m_image);
    }
    m_image = grown;
}

void ProgressPicture::DrawBar(std::size_t done, std::size_t total) {
    EnsureImage();
    if (total == 0 || m_image.isNull()) return;
    const auto w = std::size_t(m_image.width());
    // Multiplies before dividing, since done / total alone would be 0 until the end: width 257
    // with 1 of 4 done gives 64.
    m_barWidth = int(w * done / total);
    QPainter p(&m_image);
    // Only blue is added, so a smaller done leaves the longer bar standing.
    p.fillRect(QRect(0, 0, m_barWidth, m_image.height()), QColor(0, 0, 255));
    update();
}

void ProgressPicture::paintEvent(QPaintEvent* event) {
    EnsureImage();
    QPainter p(this);
    p.drawImage(event->rect(), m_image, event->rect());
}

frmProgress::frmProgress(QWidget* owner, std::function<void()> onCancel) : QDialog(nullptr) {
    setObjectName(QStringLiteral("frmProgress"));
    // Owned by the main window through the window system only: the main
    // window is disabled during a run, and a Qt child would be disabled too.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    setWindowTitle(QStringLiteral("ゾルテム - 進行状況"));
    setFont(DialogFont());

    m_text = new QTextEdit(this);
    m_text->setObjectName(QStringLiteral("Text1"));
    m_text->setReadOnly(true);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setFocusPolicy(Qt::NoFocus);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_text->viewport()->setAutoFillBackground(false);
    m_text->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    // Without a margin, the box wraps at the same width that ShowStep passes to FitStepText. The
    // wrap mode above must match LinesNeeded for the same reason.
    m_text->document()->setDocumentMargin(0);
    const int line = m_text->fontMetrics().lineSpacing();
    m_text->setGeometry(Pixels(8), Pixels(8), Pixels(257), line * 2 + 2);

    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("Label1"));
    const int labelTop = m_text->geometry().bottom() + Pixels(6);
    m_label->move(Pixels(8), labelTop);

    m_picture = new ProgressPicture(this);
    m_picture->setObjectName(QStringLiteral("picProgress"));
    // Reserves one text line for the label, which has no text yet to measure.
    const int pictureTop = labelTop + line + Pixels(6);
    m_picture->setGeometry(Pixels(8), pictureTop, Pixels(257), Pixels(17));

    m_cancel = new QPushButton(QStringLiteral("中止(&S)"), this);
    m_cancel->setObjectName(QStringLiteral("cmdCancel"));
    m_cancel->setDefault(true);
    m_cancel->setAutoDefault(true);
    const int buttonHeight = std::max(Pixels(25), m_cancel->sizeHint().height());
    const int buttonTop = pictureTop + Pixels(17) + Pixels(10);
    m_cancel->setGeometry(Pixels(8) + Pixels(257) - Pixels(81), buttonTop, Pixels(81),
                          buttonHeight);
    connect(m_cancel, &QPushButton::clicked, this, [onCancel = std::move(onCancel)] {
        // An empty std::function would throw when called.
        if (onCancel) onCancel();
    });

    setFixedSize(Pixels(257) + Pixels(16), buttonTop + buttonHeight + Pixels(8));
    if (owner) {
        const QRect g = owner->frameGeometry();
        // Needs the fixed size set above, since rect() supplies the half size to subtract.
        move(g.center() - rect().center());
    }
}

void frmProgress::SetStepText(const QString& text) {
    m_step = text;
    ShowStep();
}

void frmProgress::SetReadingText(const QString& text) {
    // An unchanged text skips the repeated measuring in FitStepText.
    if (text == m_reading) return;
    m_reading = text;
    ShowStep();
}

// With no reading text the step may use both lines; otherwise each gets one, so the total stays
// within the box height.
void frmProgress::ShowStep() {
    const int width = m_text->contentsRect().width();
    if (m_reading.isEmpty()) {
        m_text->setPlainText(FitStepText(m_step, m_text->font(), width, 2));
        return;
    }
    m_text->setPlainText(FitStepText(m_step, m_text->font(), width, 1) + u'\n' +
                         FitStepText(m_reading, m_text->font(), width, 1));
}

void frmProgress::SetCountText(const QString& text) {
    m_label->setText(text);
    // No layout manages the label, so it must be resized to its new text or a longer one would be
    // cut off.
    m_label->adjustSize();
}

void frmProgress::DrawBar(std::size_t done, std::size_t total) { m_picture->DrawBar(done, total); }

// A spontaneous event comes from the window system, and ignoring it keeps the window open; close()
// called by the program is not spontaneous and goes through.
void frmProgress::closeEvent(QCloseEvent* event) {
    // Only the run closes this window.
    if (event->spontaneous()) event->ignore();
}

}  // namespace kelvane::ui
