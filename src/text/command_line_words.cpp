#include "text/command_line_words.h"

namespace kelvane::text {

std::string QuoteCommandLineWord(std::string_view word) {
    if (!word.empty() && word.find_first_of(" \t\n\v\"") == std::string_view::npos)
        return std::string(word);
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (const char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a quote follows: then each is
        // doubled and the quote escaped.
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    // Before the closing quote, backslashes are doubled too.
    out.append(2 * backslashes, '\\');
    out += '"';
    return out;
}

std::string JoinCommandLine(std::string_view program, const std::vector<std::string>& arguments) {
    std::string line = program.find_first_of(" \t") == std::string_view::npos || program.empty()
                           ? std::string(program)
                           : "\"" + std::string(program) + "\"";
    for (const std::string& a : arguments) {
        line += ' ';
        line += QuoteCommandLineWord(a);
    }
    return line;
}

}  // namespace kelvane::text
