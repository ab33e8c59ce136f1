#pragma once
// Start-up and shutdown of the process around the settings: the store and a
// current setting file, the caption, and the hooks of the "/s" and "/o"
// switches.
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/command_line.h"
#include "engine/user_interface.h"
#include "os/shell_action.h"
#include "settings/settings_store.h"

namespace kelvane {

// Fills the hooks that the command line calls: loading a setting file ("/s"),
// and starting a tool ("/o"). ui and shell must
// outlive state's use of them.
void InstallHooks(AppState& state, UserInterface& ui, ShellAction& shell);

// Start-up after InitAppState: the stored settings and tools (the tool
// commands follow through ui.OptionsChanged()), the caption, then the command
// line (steps 8 to 11). True when AutoMode ends the program at once.
bool StartUp(AppState& state, SettingsStore& store, UserInterface& ui, ShellAction& shell,
             const CommandLine& commandLine);

// Shutdown: nothing after a successful delete command or a refused command
// line (RefusesCommandLine); with a current
// setting file the settings go into it (not in AutoMode; silently) and the
// store receives only ExePath; otherwise everything goes into the store.
void ShutDown(AppState& state, SettingsStore& store);

// The delete command: asks, removes the whole store, and on success sets
// SettingsDeleted (the caller then closes the program). True on success.
bool DeleteSettingsCommand(AppState& state, SettingsStore& store, UserInterface& ui);

}  // namespace kelvane
