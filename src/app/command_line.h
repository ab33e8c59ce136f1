#pragma once
// The command line: its tokens, its switches and the questions a user asks
// of the program itself (--help, --version).
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.h"
#include "engine/split_command_line.h"
#include "engine/user_interface.h"

namespace kelvane {

// The program's arguments: the first ten are the tokens that are carried
// out; the rest are cut (ignored, each with a warning).
struct CommandLine {
    CommandLine() = default;
    // A command line of these tokens with nothing cut (tests, the window).
    CommandLine(std::vector<std::string> t) : tokens(std::move(t)) {}
    std::vector<std::string> tokens;
    std::vector<std::string> cut;
};

// The command line of a POSIX start: the arguments as given.
CommandLine ReadCommandLine(int argc, const char* const* argv);

// Questions answered without starting the program: they neither open a
// window nor touch the settings store. The first one among the tokens
// counts; a token taken as a switch's value is no question.
// --help, -h, /?: the usage; --version; --heads: the head catalog;
// --forget-checksums: empty the checksum memory.
enum class Inquiry { None, Help, Version, Heads, ForgetChecksums };
Inquiry FindInquiry(const std::vector<std::string>& tokens);

// The short usage ("--help"), in Japanese when japanese is set.
std::string UsageText(bool japanese);
// "kelvane 0.60.0".
std::string VersionText();

// One line for each argument that will be ignored: an argument after the
// tenth, a token that is no switch, a value switch that is the last token,
// an empty value of the folder, list or setting switch (which leaves the
// setting as it was).
// In the order of the arguments, each without a line end.
std::vector<std::string> IgnoredTokenWarnings(const CommandLine& commandLine,
                                              MessageLanguage language = MessageLanguage::English);

// "/auto" (or "/a") was among the arguments cut after the tenth.
bool AutoWasCut(const CommandLine& commandLine);
// The tokens, not taken as a value, that look like a switch but are none:
// "/" or "-" and then letters, digits and "-" only ("/folderr", "--helpp",
// "-v"). A path such as "/home/x" is none of them.
std::vector<std::string> MistypedSwitches(const CommandLine& commandLine);
// Whether the command line is refused whole (exit status 2): its "/auto"
// was cut, or it asks for an unattended run and holds a mistyped switch. A
// job that went wrong so must do nothing rather than something else.
bool RefusesCommandLine(const CommandLine& commandLine);
// The command line asks for an unattended run: "/auto" given as a switch,
// among the tokens or cut. Nothing of such a run may wait for a person.
bool AsksForUnattendedRun(const CommandLine& commandLine);

// One line to state.warn, or to stderr when it is empty.
void Warn(const AppState& state, const std::string& line);

// A path value of the folder, list and setting switches: absolute when it
// begins with "/", else taken from the current folder (joined to it). An
// empty value stays empty (it names no path).
std::string ResolveSwitchPath(const std::string& value, const std::string& currentFolder);

// Carries out the tokens from left to right ("/m" runs the make-list
// command at once). Ignored tokens (see IgnoredTokenWarnings) do nothing
// here; reporting them is the caller's.
void CarryOutTokens(AppState& state, UserInterface& ui, const std::vector<std::string>& tokens);

}  // namespace kelvane
