#pragma once
// The program with its main window: start-up from showing the window on,
// the event loop, and shutdown when the window closes.
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/command_line.h"
#include "settings/settings_store.h"

class QApplication;

namespace kelvane::ui {

// The application's name, Qt's own texts (the file dialogs' columns and
// menus, ...) in Japanese, and the dialog font.
void SetUpApplication(QApplication& app);

// Start-up after InitAppState: the stored settings, the caption, the main
// window, then the command line (closing again at once with AutoMode); runs
// until the window closes, whose closing is shutdown. The exit status is
// ExitStatus of the state. unattended: the command line's messages and
// questions go to stderr instead of message boxes (a job started with /auto).
int RunWindowedProgram(int& argc, char** argv, AppState& state, SettingsStore& store,
                       const CommandLine& commandLine, bool unattended);

}  // namespace kelvane::ui
