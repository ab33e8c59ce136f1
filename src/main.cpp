// Starts the program: the process state, the user interface, the command line.
#include <cstdio>

#include "app/command_line.h"
#include "app/console_user_interface.h"
#include "app/lifecycle.h"
#include "app/startup.h"
#include "platform/process_info.h"
#include "settings/settings_store.h"
#include "tools/shell_action.h"

int main(int argc, char** argv) {
    kelvane::AppState state;
    kelvane::InitAppState(state, argv[0]);
    const auto tokens = kelvane::CommandLineTokens(argc, argv);

    // The one place where the user interface is chosen. FIXME: with a display
    // the main window takes over here; until it exists the console carries
    // out the command line and the program ends.
    kelvane::ConsoleUserInterface ui(stderr, stdin, kelvane::platform::StdinIsTerminal());
    kelvane::SettingsStore store(kelvane::SettingsStore::DefaultFilePath());
    kelvane::SystemShellAction shell;
    if (tokens.empty())
        std::fputs("kelvane: no window to show; give switches, for example\n"
                   "  kelvane /folder DIR /subfolder /list FILE /auto\n",
                   stderr);
    kelvane::StartUp(state, store, ui, shell, tokens);
    kelvane::ShutDown(state, store);
    return kelvane::ExitStatus(state);
}
