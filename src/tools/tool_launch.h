#pragma once
// The tools layer: what happens after a list is written (the registered
// tools started on it, without a shell).
//
// Starting the registered tools and opening the list file.
#include <string>
#include <string_view>
#include <vector>

#include "engine/list_options.h"
#include "engine/user_interface.h"
#include "os/shell_action.h"
#include "settings/tool_entry.h"

namespace kelvane {

struct ToolEnvironment {
    const ListOptions& options;
    const ToolList& tools;
    UserInterface& ui;
    ShellAction& shell;
};

// One argument of a tool's parameter text, before its symbols are expanded.
struct ParameterArgument {
    std::string text;
    bool quoted = false;  // a double quote grouped part of it: kept even when empty
};

// The parameter text as separate arguments, by the rules with which a
// Windows program's start-up code splits its command line: blanks (space,
// tab) outside double quotes part them; a double quote anywhere in an
// argument opens or closes a quoted part and is removed, "" inside a quoted
// part is one literal quote; backslashes are literal except before a double
// quote, where 2n of them give n and the quote acts as above, and 2n+1 give
// n and a literal quote. There is no limit on their number.
std::vector<ParameterArgument> SplitParameterText(std::string_view text);

// The arguments a tool receives: the parameter text split, then the symbols
// expanded inside each argument, so that an inserted path stays one
// argument whatever blanks or quotes it holds. An argument that was not
// quoted and is empty once expanded is dropped.
std::vector<std::string> ToolArguments(const std::string& parameter, const ListOptions& options);

// Opens the list file (OutputFileName1 with UseTimeSymbol 1, else FileName)
// with its associated program; nothing when it is empty. The outcome is not
// reported.
void OpenListFile(const ListOptions& options, ShellAction& shell);

// Starts tool n (from 1): Application, each argument of Parameter and
// DefaultDirectory with their symbols expanded, Operation as stored. Nothing
// for a number outside the list; "ツールの起動に失敗しました。" when the tool
// cannot be started. True when it was started.
bool LaunchTool(int n, const ToolEnvironment& env);

// The "/o" switch: "0" opens the list file; else the first tool of that exact
// name; else a number, rounded half to even, that selects a tool; else
// nothing at all. False only when a tool was chosen and could not be started
// (after its message), so that an unattended run can report it.
bool RunTool(const std::string& value, const ToolEnvironment& env);

}  // namespace kelvane
