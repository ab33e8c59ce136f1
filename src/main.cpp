// Starts the program: the process state, the user interface, the command line.
#include <cstdio>
#include <string_view>

#include "app/command_line.h"
#include "app/console_user_interface.h"
#include "app/head_listing.h"
#include "app/lifecycle.h"
#include "app/startup.h"
#include "os/locale_text.h"
#include "os/process_environment.h"
#include "os/shell_action.h"
#include "settings/settings_store.h"
#if KELVANE_HAVE_UI
#include "ui/windowed_program.h"
#endif

int main(int argc, char** argv) {
    kelvane::AppState state;
    kelvane::InitAppState(state, argv[0]);
    // The names to give "/heads": printed without a window or the store.
    if (argc >= 2 && std::string_view(argv[1]) == "--heads") {
        std::fputs(
            kelvane::os::ToSystemCodePage(kelvane::HeadCatalogListing(state.headCatalog)).c_str(),
            stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    const auto tokens = kelvane::CommandLineTokens(argc, argv);

    kelvane::SettingsStore store(kelvane::SettingsStore::DefaultFilePath());

    // The one place where the user interface is chosen: the main window
    // where a display can be reached, else the console.
#if KELVANE_HAVE_UI
    if (kelvane::os::DisplayAvailable())
        return kelvane::ui::RunWindowedProgram(argc, argv, state, store, tokens);
#endif
    kelvane::ConsoleUserInterface ui(stderr, stdin, kelvane::os::StdinIsTerminal());
    kelvane::os::CancelOnInterrupt(state.CancelRequested);
    kelvane::SystemShellAction shell;
    if (tokens.empty())
        std::fputs(
            "kelvane: no window to show; give switches, for example\n"
            "  kelvane /folder DIR /subfolder /list FILE /auto\n",
            stderr);
    kelvane::StartUp(state, store, ui, shell, tokens);
    kelvane::ShutDown(state, store);
    return kelvane::ExitStatus(state);
}
