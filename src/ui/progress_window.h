#pragma once
// The progress window of a run: what the run does, the running count, a blue
// bar, and 中止(&S), which only raises the cancel request.
#include <QDialog>
#include <QImage>
#include <QWidget>
#include <cstddef>
#include <functional>

class QLabel;
class QPushButton;
class QTextEdit;

namespace kelvane::ui {

// text as the two-line step text box of width pixels shows it: a text too
// long loses the middle of its path, keeping the start and the end.
QString FitStepText(const QString& text, const QFont& font, int width, int lines);

// A white picture area that keeps its drawing when covered and uncovered.
class ProgressPicture : public QWidget {
    Q_OBJECT
public:
    explicit ProgressPicture(QWidget* parent);
    // Blue from the left edge to W * done / total, remainder dropped.
    void DrawBar(std::size_t done, std::size_t total);
    int BarWidth() const { return m_barWidth; }
    const QImage& Image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void EnsureImage();

    QImage m_image;
    int m_barWidth = 0;
};

class frmProgress : public QDialog {
    Q_OBJECT
public:
    // onCancel runs when 中止(&S) is pressed; the window stays open.
    frmProgress(QWidget* owner, std::function<void()> onCancel);

    void SetStepText(const QString& text);
    // The file a row waits for, on the step text's second line; empty:
    // the step text has both lines again.
    void SetReadingText(const QString& text);
    void SetCountText(const QString& text);
    void DrawBar(std::size_t done, std::size_t total);
    ProgressPicture* Picture() const { return m_picture; }

public slots:
    void reject() override {}  // Esc does not close a run's window

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowStep();

    QString m_step, m_reading;
    QTextEdit* m_text;
    QLabel* m_label;
    ProgressPicture* m_picture;
    QPushButton* m_cancel;
};

}  // namespace kelvane::ui
