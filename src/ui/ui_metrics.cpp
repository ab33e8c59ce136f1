/*
 * Converts layout measures to screen pixels and adapts controls to the fonts actually found. Twips
 * and Pixels share one scale taken from the primary screen; the placing functions build on them
 * and then let a widget's size hint or title enlarge the result. Both dialog fonts come from
 * ordered lists of families, of which the first installed one is taken.
 */
#include "ui/ui_metrics.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace kelvane::ui {
namespace {

// 1.0 at 96 dpi, 1.5 at 144, and 1.0 when there is no screen or it reports no usable value.
double DpiScale() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return dpi > 0 ? dpi / 96.0 : 1.0;
}

// The order of families is the order of preference. With none installed, the application's default
// font is used at 9 points, with the hint.
QFont FirstInstalled(std::initializer_list<const char*> families, QFont::StyleHint hint) {
    const QStringList installed = QFontDatabase::families();
    for (const char* family : families) {
        if (installed.contains(QString::fromUtf8(family), Qt::CaseInsensitive)) {
            QFont font(QString::fromUtf8(family), 9);
            font.setStyleHint(hint);
            return font;
        }
    }
    QFont font;
    font.setStyleHint(hint);
    font.setPointSize(9);
    return font;
}

}  // namespace

// Dividing by 15.0 keeps the fraction, so rounding happens once, after scaling: 375 twips are 25
// pixels at 96 dpi and 37.5, rounded to 38, at 144.
int Twips(int twips) { return int(std::lround(twips / 15.0 * DpiScale())); }

int Pixels(int pixels) { return int(std::lround(pixels * DpiScale())); }

int TitleWidth(const QString& title) {
    QFont font = DialogFont();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title) + Pixels(150);
}

void KeepTitleVisible(QDialog& box) {
    const int width = TitleWidth(box.windowTitle());
    // A message box sizes itself from its layout and ignores a minimum width.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        // An extra row of height 0 across all columns forces the width on the grid; the layout
        // takes ownership of the item.
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
        return;
    }
    box.setMinimumWidth(std::max(box.minimumWidth(), width));
}

QRect TwipsRect(int left, int top, int width, int height) {
    return QRect(Twips(left), Twips(top), Twips(width), Twips(height));
}

void PlaceTwips(QWidget* widget, int left, int top, int width, int height) {
    QRect r = TwipsRect(left, top, width, height);
    const int needed = widget->sizeHint().height();
    // For 18 pixels with 24 needed, the top goes up by 3 and the height becomes 24, so the control
    // reaches 3 further down as well. A top above the parent's edge is put back to 0.
    if (needed > r.height()) {
        const int grow = needed - r.height();
        r.setTop(r.top() - grow / 2);
        r.setHeight(needed);
        if (r.top() < 0) r.moveTop(0);
    }
    // Captions that do not fit widen; boxes and buttons keep their width.
    if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QLabel*>(widget))
        r.setWidth(std::max(r.width(), widget->sizeHint().width()));
    widget->setGeometry(r);
}

void KeepBelow(QWidget* widget, const QWidget* above, int gap) {
    const int top = above->geometry().bottom() + 1 + gap;
    if (widget->y() < top) widget->move(widget->x(), top);
}

// Asks the style where it draws the title, since that depends on style and font, and adds 3 scaled
// pixels. A widget that is no group box gives 0.
int GroupContentTop(const QWidget* groupBox) {
    const auto* box = qobject_cast<const QGroupBox*>(groupBox);
    if (!box) return 0;
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    option.textAlignment = box->alignment();
    const QRect label =
        box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    return label.bottom() + 1 + Pixels(3);
}

QFont DialogFont() {
    return FirstInstalled(
        {"MS UI Gothic", "Noto Sans CJK JP", "IPAPGothic", "VL PGothic", "Takao PGothic"},
        QFont::SansSerif);
}

QFont FixedPitchFont() {
    QFont font = FirstInstalled(
        {"ＭＳ ゴシック", "MS Gothic", "Noto Sans Mono CJK JP", "IPAGothic", "VL Gothic"},
        QFont::TypeWriter);
    font.setFixedPitch(true);
    return font;
}

// Only CR LF pairs are changed; a lone CR stays.
QString DisplayText(const std::string& text) {
    QString out = Q(text);
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return out;
}

}  // namespace kelvane::ui
