/*
 * Speaks to the user through text streams: messages and questions as lines, progress as one line
 * drawn over itself. The progress setters store their values, and DrawWhenDue alone puts them on
 * the stream, once the line is wanted, progress is open and enough time has passed. OpenProgress
 * must come first, as it starts the clock and clears the last run's values. m_drawn records
 * whether a line stands there, so that Erase can remove it before a message.
 */
#include "app/console_user_interface.h"

#include <string>

#include "os/locale_text.h"
#include "text/utf8_text.h"

namespace kelvane {
namespace {

using namespace std::chrono_literals;

// Nothing shows for a run shorter than this; then at most ten redraws a second.
constexpr auto kFirstDraw = 250ms;
constexpr auto kRedraw = 100ms;

// Message texts carry CR LF line breaks; a terminal wants LF.
std::string ConsoleLines(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only the CR of a CR LF pair is dropped; a lone CR is kept.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out.push_back(text[i]);
    }
    return out;
}

// Terminal cells of a character: two for the wide East Asian ranges.
int Cells(char32_t c) {
    if (c < 0x20) return 0;
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
                      (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
                      (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

int Cells(const std::u32string& text) {
    int n = 0;
    for (char32_t c : text) n += Cells(c);
    return n;
}

std::string ByteCount(std::uint64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + " B";
    const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
    double v = double(bytes) / 1024;
    int unit = 0;
    // 1536 bytes arrive here as 1.5 and give "1.5 KiB". The loop stops at the last unit, so 2048
    // TiB stays "2048.0 TiB".
    while (v >= 1024 && unit < 3) {
        v /= 1024;
        ++unit;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f %s", v, units[unit]);
    return buf;
}

}  // namespace

std::string ProgressLineText(const std::string& label, const std::string& step, bool hashing,
                             std::uint64_t bytes, int columns) {
    std::string head = label;
    if (hashing) head += (head.empty() ? "" : "  ") + ByteCount(bytes);
    if (!head.empty()) head += "  ";
    // One column stays free, so that a full line does not make the terminal wrap; an unknown width
    // counts as 80 and leaves 79.
    const int room = (columns > 0 ? columns : 80) - 1;
    // Widths and cuts work on UTF-32, so a cut cannot split the UTF-8 bytes of a character.
    std::u32string front = text::Utf8ToUtf32(head);
    std::u32string tail = text::Utf8ToUtf32(step);
    for (char32_t& c : tail)
        if (c < 0x20) c = U' ';  // a line break in a name must not break the line
    if (Cells(front) + 1 >= room) {
        // A very narrow terminal: the counts as far as they fit.
        while (!front.empty() && Cells(front) > room) front.pop_back();
        return text::Utf32ToUtf8(front);
    }
    // With 20 columns room is 19. A front of 4 cells and a step of 20 ASCII characters need 24, so
    // cut grows to 6 and the line takes 4 + 1 + 14 = 19 cells, the 1 being the "…".
    if (Cells(front) + Cells(tail) > room) {
        // Keep the end of the step: the folder's own name and "を検索中…".
        std::size_t cut = 0;
        while (cut < tail.size() && Cells(front) + 1 + Cells(tail.substr(cut)) > room) ++cut;
        tail = U"…" + tail.substr(cut);
    }
    return text::Utf32ToUtf8(front + tail);
}

// An empty now is replaced by the steady clock, so m_now can be called unchecked; m_columns may
// stay empty and is tested at use. Nothing in this class closes the streams.
ConsoleUserInterface::ConsoleUserInterface(std::FILE* err, std::FILE* in, bool interactive,
                                           ProgressLine progress, std::function<int()> columns,
                                           Clock now)
    : m_err(err),
      m_in(in),
      m_interactive(interactive),
      m_progress(progress),
      m_columns(std::move(columns)),
      m_now(now ? std::move(now) : Clock([] { return std::chrono::steady_clock::now(); })) {}

MessageAnswer ConsoleUserInterface::ShowMessage(const std::string& text, const std::string& title,
                                                MessageIcon, MessageButtons buttons) {
    Erase();  // a message stands on a line of its own
    const std::string line = title + ": " + ConsoleLines(text);
    if (buttons == MessageButtons::Ok) {
        os::WriteText(m_err, line + "\n");
        return MessageAnswer::Ok;
    }
    if (!m_interactive || !m_in) {
        os::WriteText(m_err, line + "\n");
        TakenAsNo("no terminal to answer on", "答える端末がない");
        return MessageAnswer::Cancel;
    }
    // The first character decides; other input, an empty line included, brings the question again.
    while (true) {
        os::WriteText(m_err, line + " [y/n] ");
        char buf[64];
        // End of input or a read error has to leave the loop, or the question would repeat without
        // end. The line end is written because the prompt has none.
        if (!std::fgets(buf, sizeof buf, m_in)) {
            std::fputc('\n', m_err);
            TakenAsNo("no answer", "答えがない");
            return MessageAnswer::Cancel;
        }
        if (buf[0] == 'y' || buf[0] == 'Y') return MessageAnswer::Ok;
        if (buf[0] == 'n' || buf[0] == 'N') return MessageAnswer::Cancel;
    }
}

// whyJapanese must be a clause that "ので" can follow directly.
void ConsoleUserInterface::TakenAsNo(const char* why, const char* whyJapanese) {
    const std::string note =
        InLanguage(m_language, std::string("kelvane: ") + why + "; taken as no",
                   std::string("kelvane: ") + whyJapanese + "ので「いいえ」としました");
    os::WriteText(m_err, note + "\n");
}

std::string ConsoleUserInterface::InputBox(const std::string&, const std::string&,
                                           const std::string&) {
    return {};
}

void ConsoleUserInterface::OpenProgress() {
    m_open = true;
    m_hashing = false;
    m_bytes = 0;
    m_step.clear();
    m_label.clear();
    m_reading.clear();
    m_opened = m_now();
}

void ConsoleUserInterface::SetProgressText(const std::string& text) {
    m_step = text;
    DrawWhenDue();
}

void ConsoleUserInterface::SetProgressLabel(const std::string& text) {
    m_label = text;
    DrawWhenDue();
}

// Stores without drawing; the count appears with the next draw that another call brings. From here
// until the next OpenProgress the line carries a byte count.
void ConsoleUserInterface::SetProgressBytes(std::uint64_t bytes) {
    m_hashing = true;
    m_bytes = bytes;
}

void ConsoleUserInterface::SetProgressReading(const std::string& text) {
    m_reading = text;
    DrawWhenDue();
}

void ConsoleUserInterface::CloseProgress() {
    Erase();
    m_open = false;
}

void ConsoleUserInterface::DrawWhenDue() {
    if (m_progress != ProgressLine::Shown || !m_open) return;
    const auto t = m_now();
    if (t - m_opened < kFirstDraw) return;
    // m_lastDraw counts only while a line stands: after Erase the next call draws at once.
    if (m_drawn && t - m_lastDraw < kRedraw) return;
    const int columns = m_columns ? m_columns() : 0;
    // The file being read goes last: a narrow terminal cuts the folder first.
    const std::string step = m_reading.empty() ? m_step : m_step + "  " + m_reading;
    const std::string text = ProgressLineText(m_label, step, m_hashing, m_bytes, columns);
    // The new text goes over the old one and only the rest of the line is cleared, which removes
    // the tail of a longer earlier text.
    os::WriteText(m_err, "\r" + text + "\x1b[K");
    m_drawn = true;
    m_lastDraw = t;
}

void ConsoleUserInterface::Erase() {
    // Without a drawn line no control codes are written, so a stream whose progress is Hidden gets
    // none.
    if (!m_drawn) return;
    std::fputs("\r\x1b[K", m_err);
    std::fflush(m_err);
    m_drawn = false;
}

}  // namespace kelvane
