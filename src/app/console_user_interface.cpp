#include "app/console_user_interface.h"

#include <string>

#include "os/locale_text.h"

namespace kelvane {
namespace {

// Message texts carry CR LF line breaks; a terminal wants LF.
std::string ConsoleLines(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out.push_back(text[i]);
    }
    return out;
}

}  // namespace

ConsoleUserInterface::ConsoleUserInterface(std::FILE* err, std::FILE* in, bool interactive)
    : m_err(err), m_in(in), m_interactive(interactive) {}

MessageAnswer ConsoleUserInterface::ShowMessage(const std::string& text, const std::string& title,
                                                MessageIcon, MessageButtons buttons) {
    // The terminal reads the locale's code page, as the list file does.
    const std::string line = os::ToSystemCodePage(title + ": " + ConsoleLines(text));
    if (buttons == MessageButtons::Ok) {
        std::fprintf(m_err, "%s\n", line.c_str());
        std::fflush(m_err);
        return MessageAnswer::Ok;
    }
    if (!m_interactive || !m_in) {
        std::fprintf(m_err, "%s\n", line.c_str());
        std::fflush(m_err);
        return MessageAnswer::Cancel;
    }
    while (true) {
        std::fprintf(m_err, "%s [y/n] ", line.c_str());
        std::fflush(m_err);
        char buf[64];
        if (!std::fgets(buf, sizeof buf, m_in)) {
            std::fputc('\n', m_err);
            return MessageAnswer::Cancel;
        }
        if (buf[0] == 'y' || buf[0] == 'Y') return MessageAnswer::Ok;
        if (buf[0] == 'n' || buf[0] == 'N') return MessageAnswer::Cancel;
    }
}

std::string ConsoleUserInterface::InputBox(const std::string&, const std::string&,
                                           const std::string&) {
    return {};
}

}  // namespace kelvane
