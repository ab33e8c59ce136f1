// Starts the program: the process state, the user interface, the command line.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/console_user_interface.h"
#include "app/head_listing.h"
#include "app/lifecycle.h"
#include "app/startup.h"
#include "cache/checksum_memory.h"
#include "os/locale_text.h"
#include "os/process_environment.h"
#include "os/shell_action.h"
#include "settings/settings_store.h"
#if KELVANE_HAVE_UI
#include "ui/windowed_program.h"
#endif

namespace {

// --help, --version and --heads: printed on stdout without a window or
// the store; nothing else of the program runs. --forget-checksums empties
// the checksum memory, quietly when it can.
int Answer(kelvane::Inquiry inquiry, const kelvane::AppState& state) {
    std::string text;
    switch (inquiry) {
        case kelvane::Inquiry::Help:
            text = kelvane::UsageText(kelvane::os::MessagesAreJapanese());
            break;
        case kelvane::Inquiry::Version:
            text = kelvane::VersionText() + "\n";
            break;
        case kelvane::Inquiry::Heads:
            text = kelvane::HeadCatalogListing(state.headCatalog);
            break;
        case kelvane::Inquiry::ForgetChecksums: {
            const std::string path = kelvane::ChecksumMemory::DefaultPath();
            if (auto forgot = kelvane::ChecksumMemory::Forget(path); !forgot) {
                const std::string message =
                    "kelvane: " + path + ": " + forgot.error().description + "\n";
                kelvane::os::WriteText(stderr, message);
                return 1;
            }
            return 0;
        }
        case kelvane::Inquiry::None:
            break;
    }
    return kelvane::os::WriteText(stdout, text) ? 0 : 1;
}

int Run(int argc, char** argv) {
    const kelvane::CommandLine commandLine = kelvane::ReadCommandLine(argc, argv);
    kelvane::AppState state;
    kelvane::InitAppState(state, argv[0]);
    if (const auto inquiry = kelvane::FindInquiry(commandLine.tokens);
        inquiry != kelvane::Inquiry::None)
        return Answer(inquiry, state);
    kelvane::SettingsStore store(kelvane::SettingsStore::DefaultFilePath());
    state.settingsStorePath = store.FilePath();
    // A job started with /auto waits for nobody, on the console or in a window.
    const bool unattended = kelvane::AsksForUnattendedRun(commandLine);

    // The one place where the user interface is chosen: the main window
    // where a display can be reached, else the console.
#if KELVANE_HAVE_UI
    if (kelvane::os::DisplayAvailable())
        return kelvane::ui::RunWindowedProgram(argc, argv, state, store, commandLine, unattended);
#endif
    const bool terminal = kelvane::os::StderrIsTerminal();
    kelvane::ConsoleUserInterface ui(
        stderr, stdin, kelvane::os::StdinIsTerminal() && !unattended,
        terminal ? kelvane::ProgressLine::Shown : kelvane::ProgressLine::Hidden,
        [] { return kelvane::os::StderrColumns(); });
    ui.SetLanguage(state.language);
    kelvane::os::CancelOnInterrupt(state.CancelRequested);
    kelvane::SystemShellAction shell;
    if (commandLine.tokens.empty() && commandLine.cut.empty())
        kelvane::Warn(state,
                      kelvane::InLanguage(state.language,
                                          "kelvane: no window to show; give switches, for "
                                          "example\n"
                                          "  kelvane /folder DIR /subfolder /list FILE /auto\n"
                                          "  (kelvane --help lists them)",
                                          "kelvane: 表示できるウィンドウがありません。"
                                          "スイッチを指定してください。例:\n"
                                          "  kelvane /folder DIR /subfolder /list FILE /auto\n"
                                          "  (kelvane --help で一覧を表示)"));
    kelvane::StartUp(state, store, ui, shell, commandLine);
    kelvane::ShutDown(state, store);
    return kelvane::ExitStatus(state);
}

}  // namespace

int main(int argc, char** argv) {
    kelvane::os::OpenMissingStandardDescriptors();
    kelvane::os::IgnoreWriteSignals();
    // A failure that no run catches (memory at start-up) ends the program
    // with a message and status 1, not with an abort.
    try {
        // UTF-8 words, as the rest of the program takes them.
        std::vector<std::string> words = kelvane::os::ProgramArguments(argc, argv);
        std::vector<char*> pointers;
        for (std::string& w : words) pointers.push_back(w.data());
        pointers.push_back(nullptr);
        return Run(int(words.size()), pointers.data());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kelvane: %s\n", e.what());
        return 1;
    }
}
