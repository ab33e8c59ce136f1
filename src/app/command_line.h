#pragma once
// The command line: its tokenizer and its switches.
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.h"
#include "engine/split_command_line.h"
#include "engine/user_interface.h"

namespace kelvane {

// The tokens of a POSIX start: the program's arguments as given, at most ten.
std::vector<std::string> CommandLineTokens(int argc, const char* const* argv);

// A path value of the folder, list and setting switches: absolute when it
// begins with "/", else joined to the program's folder. An empty value stays
// empty (it names no path).
std::string ResolveSwitchPath(const std::string& value, const std::string& exeFolder);

// Carries out the tokens from left to right ("/m" runs the make-list
// command at once). Unknown tokens are ignored; a switch that needs a value
// but is the last token is ignored.
void CarryOutTokens(AppState& state, UserInterface& ui, const std::vector<std::string>& tokens);

}  // namespace kelvane
