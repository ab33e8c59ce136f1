// The command-line tokenizer and the switch table, and the tokenizer and
// symbols of a tool's parameter text.
//
// The input is a command line. Properties: splitting never yields more than
// the limit of tokens; any list of tokens, each written between double quotes
// with its own quotes doubled, splits back into exactly those tokens; any list
// of tool arguments, quoted as a Windows command line quotes them, splits back
// into exactly those arguments; the switch table takes any tokens without
// harm; and a list file name, whatever it holds, is inserted by "%1" exactly
// as it is, one argument.
// Switches that would act on the machine (making a list, starting a tool,
// loading a setting file) are left out of the walk.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.h"
#include "app/command_line.h"
#include "core/ascii.h"
#include "null_user_interface.h"
#include "tools/tool_launch.h"
#include "tools/tool_symbols.h"

namespace {

std::string QuoteToken(const std::string& token) {
    std::string out = "\"";
    for (char c : token) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + '"';
}

// An argument as a Windows command line holds it: backslashes doubled before
// a quote and at the end, each quote escaped.
std::string QuoteArgument(const std::string& argument) {
    std::string out = "\"";
    std::size_t slashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        out.append(c == '"' ? 2 * slashes + 1 : slashes, '\\');
        slashes = 0;
        out += c;
    }
    out.append(2 * slashes, '\\');
    return out + '"';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);

    for (std::size_t limit :
         {std::size_t(0), std::size_t(1), kelvane::kMaxTokens, std::size_t(1000)}) {
        const auto tokens = kelvane::SplitCommandLine(line, limit);
        if (tokens.size() > limit) std::abort();
    }

    // Round trip: the pieces of the input between NUL bytes as tokens.
    std::vector<std::string> wanted;
    std::string piece;
    for (char c : line) {
        if (c == '\0') {
            wanted.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    wanted.push_back(piece);
    if (wanted.size() > kelvane::kMaxTokens) wanted.resize(kelvane::kMaxTokens);
    std::string joined;
    for (const auto& t : wanted) joined += (joined.empty() ? "" : " \t ") + QuoteToken(t);
    if (kelvane::SplitCommandLine(joined) != wanted) std::abort();

    // Tool parameters: split as a Windows program splits its command line,
    // without a limit; symbols expanded inside one argument never make two.
    (void)kelvane::SplitParameterText(line);
    std::string parameter;
    for (const auto& t : wanted) parameter += (parameter.empty() ? "" : " ") + QuoteArgument(t);
    const auto arguments = kelvane::SplitParameterText(parameter);
    if (arguments.size() != wanted.size()) std::abort();
    for (std::size_t i = 0; i < wanted.size(); ++i)
        if (arguments[i].text != wanted[i] || !arguments[i].quoted) std::abort();
    kelvane::ListOptions tool;
    tool.FileName = wanted[0];
    tool.Folder = wanted.size() > 1 ? wanted[1] : std::string();
    tool.FileNameHistory = wanted;
    if (kelvane::ExpandToolSymbols("%1", tool) != tool.FileName) std::abort();
    if (kelvane::ExpandToolSymbols("%f", tool) != tool.Folder) std::abort();
    if (kelvane::ToolArguments("\"%1\"", tool) != std::vector<std::string>{tool.FileName})
        std::abort();
    (void)kelvane::ToolArguments(std::string(line), tool);

    // The switch table.
    auto tokens = kelvane::SplitCommandLine(line, 1000);
    for (auto& t : tokens) {
        const std::string name = kelvane::AsciiToLower(t);
        if (name == "/m" || name == "/make" || name == "/o" || name == "/tool" || name == "/s" ||
            name == "/setting")
            t = "/h";
    }
    kelvane::AppState state;
    state.currentFolder = "/home/user";
    state.headCatalog = kelvane::BuildHeadCatalog(kelvane::CapabilityFlags{});
    state.warn = [](const std::string&) {};  // the reports of /e and /c values
    kelvane::NullUserInterface ui;
    kelvane::CarryOutTokens(state, ui, tokens);
    if (!state.options.Folder.empty() && state.options.Folder[0] != '/') std::abort();
    if (!state.options.FileName.empty() && state.options.FileName[0] != '/') std::abort();
    return 0;
}
