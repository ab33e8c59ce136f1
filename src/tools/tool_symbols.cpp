#include "tool_symbols.h"

#include <algorithm>
#include <string_view>

#include "text/path_syntax.h"

namespace kelvane {

namespace {

// Stands for a literal "%" while the symbols are replaced; it cannot occur in
// the texts.
constexpr char kPercent = '\0';

// Every occurrence, left to right, without overlaps; what is inserted is not
// scanned again.
std::string ReplaceAll(const std::string& text, std::string_view from, std::string_view to) {
    // from must not be empty, or pos would never move past a hit.
    std::string out;
    size_t pos = 0;
    for (size_t hit; (hit = text.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
        out.append(text, pos, hit - pos);
        out.append(to);
    }
    out.append(text, pos, std::string::npos);
    return out;
}

std::string Protected(std::string s) {
    std::replace(s.begin(), s.end(), '%', kPercent);
    return s;
}

}  // namespace

std::string ExpandToolSymbols(const std::string& text, const ListOptions& options) {
    const bool timed = options.UseTimeSymbol == 1;
    const std::string list = Protected(timed ? options.OutputFileName1 : options.FileName);
    const std::string folder = Protected(options.Folder);

    std::string out = ReplaceAll(text, "%%", std::string_view(&kPercent, 1));
    out = ReplaceAll(out, "%1", list);
    out = ReplaceAll(out, "%f", folder);

    const size_t slash = text::LastPathSeparator(list);
    const std::string name = slash == std::string::npos ? list : list.substr(slash + 1);
    out = ReplaceAll(out, "%c", name);
    const size_t dot = name.rfind('.');
    out = ReplaceAll(out, "%x", dot == std::string::npos ? std::string() : name.substr(0, dot));
    out = ReplaceAll(out, "%p", slash == std::string::npos ? std::string() : list.substr(0, slash));

    if (out.find("%2") != std::string::npos) {
        std::string before;
        if (timed) {
            before = options.OutputFileName2;
        } else {
            const auto& history = options.FileNameHistory;
            size_t wanted = !history.empty() && history[0] == options.FileName ? 1 : 0;
            if (wanted < history.size()) before = history[wanted];
        }
        out = ReplaceAll(out, "%2", before);
    }
    std::replace(out.begin(), out.end(), kPercent, '%');
    return out;
}

}  // namespace kelvane
