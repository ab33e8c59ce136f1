#pragma once
// The app layer: the process around the runs. The command line
// (app/command_line.h) sets the options and asks for lists; each list is the
// make-list command (engine/make_list.h): scan, listing, rows, writer.
//
// Start-up (what the console run needs of it) and the make-list command as
// the process runs it.
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/command_line.h"
#include "engine/user_interface.h"

namespace kelvane {

// The process state before the command line: the program's folder, the
// current folder, the settings (defaults until a store exists), the
// separator they select, the capability flags and the head catalog; warnings
// go to stderr.
void InitAppState(AppState& state, const char* argv0);

// The main window's title: "ゾルテム", then " - " and the current setting
// file's name (without its folder) when there is one, then " - " and WildCard.
std::string CaptionText(const AppState& state);
void UpdateCaption(const AppState& state, UserInterface& ui);

// The make-list command on the process state; counts the runs that did not
// complete. True when the list was written completely.
bool RunMakeListCommand(AppState& state, UserInterface& ui);

// Start-up steps 8 to 11: warns of the arguments that are ignored, carries
// out the tokens; with AutoMode set afterwards, runs the make-list command
// once more and returns true (the program then closes). A command line that
// is refused (RefusesCommandLine) carries out nothing and returns true as
// well: the job meant to end, and no window may wait for it. Otherwise
// clears KeepListFileName and returns false.
bool CarryOutCommandLine(AppState& state, UserInterface& ui, const CommandLine& commandLine);

// 2 when the command line was refused; else 1 when a make-list command
// carried out did not complete, a setting file of the command line did not
// load or a tool it named did not start; else 3 when the lists were written
// but some entries could not be read (each named on stderr); else 0.
int ExitStatus(const AppState& state);

}  // namespace kelvane
