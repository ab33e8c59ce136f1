#include "ui/ui_metrics.h"

#include <QApplication>
#include <QFontDatabase>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace kelvane::ui {
namespace {

double DpiScale() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return dpi > 0 ? dpi / 96.0 : 1.0;
}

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

int Twips(int twips) { return int(std::lround(twips / 15.0 * DpiScale())); }

int Pixels(int pixels) { return int(std::lround(pixels * DpiScale())); }

QRect TwipsRect(int left, int top, int width, int height) {
    return QRect(Twips(left), Twips(top), Twips(width), Twips(height));
}

void PlaceTwips(QWidget* widget, int left, int top, int width, int height) {
    QRect r = TwipsRect(left, top, width, height);
    const int needed = widget->sizeHint().height();
    if (needed > r.height()) {
        const int grow = needed - r.height();
        r.setTop(r.top() - grow / 2);
        r.setHeight(needed);
    }
    widget->setGeometry(r);
}

QFont DialogFont() {
    return FirstInstalled({"MS UI Gothic", "Noto Sans CJK JP", "IPAPGothic", "VL PGothic",
                           "Takao PGothic"},
                          QFont::SansSerif);
}

QFont FixedPitchFont() {
    QFont font = FirstInstalled({"ＭＳ ゴシック", "MS Gothic", "Noto Sans Mono CJK JP",
                                 "IPAGothic", "VL Gothic"},
                                QFont::TypeWriter);
    font.setFixedPitch(true);
    return font;
}

QString DisplayText(const std::string& text) {
    QString out = Q(text);
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return out;
}

}  // namespace kelvane::ui
