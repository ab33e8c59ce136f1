#include "engine/time_symbol_file_name.h"

#include <string_view>

#include "text/calendar.h"
#include "text/date_text.h"
#include "text/path_syntax.h"

namespace kelvane {

namespace {

// The AM/PM symbols hold a "/" of their own; written in one of these forms
// it belongs to the pattern, not to the folder.
constexpr std::string_view kAmPmSymbols[] = {"AM/PM", "am/pm", "A/P", "a/p"};

}  // namespace

std::size_t TimeSymbolPatternStart(std::string_view fileName) {
    std::size_t start = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < fileName.size(); ++i) {
        const char c = fileName[i];
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (quoted) continue;
        if (c == 'A' || c == 'a') {
            bool symbol = false;
            for (auto s : kAmPmSymbols)
                if (fileName.substr(i, s.size()) == s) {
                    i += s.size() - 1;
                    symbol = true;
                    break;
                }
            if (symbol) continue;
        }
        if (text::IsPathSeparator(c)) start = i + 1;
    }
    return start;
}

std::string TimeSymbolFileName(const std::string& fileName, const text::SystemTime& moment) {
    if (fileName.empty()) return {};
    const std::size_t p = TimeSymbolPatternStart(fileName);
    return fileName.substr(0, p) + text::FormatDateTime(fileName.substr(p), moment);
}

}  // namespace kelvane
