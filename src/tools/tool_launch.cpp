#include "tools/tool_launch.h"

#include <cmath>
#include <cstdlib>

#include "core/ascii.h"
#include "tools/tool_symbols.h"

namespace kelvane {

namespace {

// A decimal number as a user writes one ("2", " 1.5", "-3", "2e0"); no
// hexadecimal, infinity or NaN.
bool ReadNumber(const std::string& value, double& number) {
    const std::string body(TrimAscii(value));
    if (body.empty()) return false;
    bool digit = false;
    // Filters out forms that strtod would accept, such as "0x10", "inf" and "nan".
    for (char c : body) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E')
            return false;
    }
    if (!digit) return false;
    char* end = nullptr;
    number = std::strtod(body.c_str(), &end);
    // The end test refuses leftovers as in "1-2" or "1e"; isfinite refuses an overflow such as
    // "1e999".
    return end == body.c_str() + body.size() && std::isfinite(number);
}

}  // namespace

std::vector<ParameterArgument> SplitParameterText(std::string_view text) {
    std::vector<ParameterArgument> out;
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t i = 0;
    bool inQuotes = false;
    while (true) {
        while (i < text.size() && blank(text[i])) ++i;
        if (i == text.size()) break;
        ParameterArgument argument;
        while (i < text.size() && (inQuotes || !blank(text[i]))) {
            if (text[i] == '\\') {
                std::size_t slashes = 0;
                while (i < text.size() && text[i] == '\\') ++slashes, ++i;
                const bool beforeQuote = i < text.size() && text[i] == '"';
                argument.text.append(beforeQuote ? slashes / 2 : slashes, '\\');
                if (beforeQuote && slashes % 2 == 1) argument.text += text[i++];
            } else if (text[i] == '"') {
                if (inQuotes && i + 1 < text.size() && text[i + 1] == '"') {
                    argument.text += '"';
                    i += 2;
                } else {
                    inQuotes = !inQuotes;
                    argument.quoted = true;
                    ++i;
                }
            } else {
                argument.text += text[i++];
            }
        }
        out.push_back(std::move(argument));
    }
    return out;
}

std::vector<std::string> ToolArguments(const std::string& parameter, const ListOptions& options) {
    std::vector<std::string> out;
    for (const auto& argument : SplitParameterText(parameter)) {
        std::string text = ExpandToolSymbols(argument.text, options);
        if (!text.empty() || argument.quoted) out.push_back(std::move(text));
    }
    return out;
}

void OpenListFile(const ListOptions& options, ShellAction& shell) {
    const std::string& list =
        options.UseTimeSymbol == 1 ? options.OutputFileName1 : options.FileName;
    if (list.empty()) return;
    ShellRequest request;
    request.operation = "open";
    request.file = list;
    request.asDocument = true;
    shell.Execute(request);
}

bool LaunchTool(int n, const ToolEnvironment& env) {
    if (n <= 0 || static_cast<size_t>(n) > env.tools.size()) return false;
    const ToolEntry& tool = env.tools[static_cast<size_t>(n) - 1];
    ShellRequest request;
    request.operation = tool.Operation;
    request.file = ExpandToolSymbols(tool.Application, env.options);
    request.arguments = ToolArguments(tool.Parameter, env.options);
    request.folder = ExpandToolSymbols(tool.DefaultDirectory, env.options);
    if (env.shell.Execute(request)) return true;
    env.ui.ShowMessage("ツールの起動に失敗しました。", kAppTitle, MessageIcon::None,
                       MessageButtons::Ok);
    return false;
}

bool RunTool(const std::string& value, const ToolEnvironment& env) {
    if (value == "0") {
        OpenListFile(env.options, env.shell);
        return true;
    }
    // Names go before numbers: a tool named "2" in fifth place wins over the tool in second place.
    for (size_t i = 0; i < env.tools.size(); ++i) {
        if (env.tools[i].Name == value) return LaunchTool(static_cast<int>(i + 1), env);
    }
    double number = 0;
    if (!ReadNumber(value, number)) return true;
    const double rounded = std::nearbyint(number);  // the default mode: half to even
    // The range is tested on the double because converting a huge value to int would be undefined.
    // 2.5 selects tool 2, 3.5 tool 4, and 0.5 rounds to 0 and selects none.
    if (rounded >= 1 && rounded <= static_cast<double>(env.tools.size()))
        return LaunchTool(static_cast<int>(rounded), env);
    return true;
}

}  // namespace kelvane
