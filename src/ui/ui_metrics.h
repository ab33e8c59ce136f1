#pragma once
// Window geometry in twips (15 to a pixel at 96 dpi) and the dialog fonts.
#include <QFont>
#include <QRect>
#include <QString>
#include <string>

class QDialog;
class QWidget;

namespace kelvane::ui {

// Twips to device-independent pixels, scaled to the screen's logical dpi.
int Twips(int twips);
QRect TwipsRect(int left, int top, int width, int height);
// Places a child at its twips rectangle; a control too short for its text
// grows about its centre so that no caption is cut.
void PlaceTwips(QWidget* widget, int left, int top, int width, int height);
// Moves widget down, when needed, so that it starts gap pixels below the
// bottom of above (a larger font than the layout was drawn for).
void KeepBelow(QWidget* widget, const QWidget* above, int gap);
// The first y inside a group box below its title.
int GroupContentTop(const QWidget* groupBox);
// The same in pixels, scaled to the logical dpi.
int Pixels(int pixels);

// The width a window needs so that the window manager shows title whole:
// the text in a bold title font and room for the icon and three buttons.
int TitleWidth(const QString& title);
// Widens a message or input box to TitleWidth (a short text makes a box too
// narrow for its title, which the window manager then cuts: "ゾ…").
void KeepTitleVisible(QDialog& box);

// "MS UI Gothic" 9 pt where installed, else a Japanese sans-serif.
QFont DialogFont();
// "ＭＳ ゴシック" 9 pt where installed, else a Japanese fixed-pitch font.
QFont FixedPitchFont();

// The Cancel button of the message and input boxes and the pickers.
inline constexpr const char* kCancelCaption = "キャンセル";

// UTF-8 std::string <-> QString.
inline QString Q(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}
inline std::string S(const QString& text) { return text.toStdString(); }
// Message texts are written with CR LF; Qt wants LF.
QString DisplayText(const std::string& text);

}  // namespace kelvane::ui
