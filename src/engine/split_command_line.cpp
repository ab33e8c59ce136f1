/*
 * Cuts the line into tokens in one pass that keeps the quotes, then strips and undoubles them in
 * tokens quoted at both ends.
 */
#include "engine/split_command_line.h"

#include "core/ascii.h"

namespace kelvane {
std::vector<std::string> SplitCommandLine(std::string_view line, std::size_t maxTokens) {
    std::vector<std::string> tokens;
    bool inQuotes = false, open = false;
    for (char c : line) {
        if (IsAsciiBlank(c) && !inQuotes) {
            open = false;
            continue;
        }
        if (!open) {
            if (tokens.size() >= maxTokens) break;
            tokens.emplace_back();
            open = true;
        }
        tokens.back().push_back(c);
        // A doubled quote flips the state twice, so blanks after it still count as quoted.
        if (c == '"') inQuotes = !inQuotes;
    }
    for (auto& t : tokens) {
        if (t.size() >= 2 && t.front() == '"' && t.back() == '"') {
            std::string inner = t.substr(1, t.size() - 2), out;
            for (std::size_t i = 0; i < inner.size(); ++i) {
                out.push_back(inner[i]);
                // The token `"a""b"` has the inner text a""b and ends as a"b.
                if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') ++i;
            }
            t = out;
        }
    }
    return tokens;
}

}  // namespace kelvane
