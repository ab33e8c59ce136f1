/*
 * Starts registered tools and opens the list file through the shell interface. RunTool() resolves
 * the switch's value to a tool and passes its place, counted from 1, to LaunchTool(), which
 * expands the symbols and reports a failed start to the user.
 */
#include "tools/tool_launch.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/ascii.h"
#include "engine/split_command_line.h"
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

std::vector<std::string> SplitParameterText(std::string_view text) {
    return SplitCommandLine(text, std::numeric_limits<std::size_t>::max());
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
    // An unknown number returns false without a message. RunTool() passes only places inside the
    // list, so its false always follows the message.
    if (n <= 0 || static_cast<size_t>(n) > env.tools.size()) return false;
    const ToolEntry& tool = env.tools[static_cast<size_t>(n) - 1];
    ShellRequest request;
    request.operation = tool.Operation;
    request.file = ExpandToolSymbols(tool.Application, env.options);
    // Split first, expand afterwards: a file name is always one argument.
    for (const auto& argument : SplitParameterText(tool.Parameter))
        request.arguments.push_back(ExpandToolSymbols(argument, env.options));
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
