/*
 * Prepares the process state, carries out the command line and turns the outcome into an exit
 * status, with one AppState shared by all steps. InitAppState has to run first, because it resets
 * the options that the switches then change. CarryOutCommandLine records a refusal in the state
 * and RunMakeListCommand adds to its counters; ExitStatus reads both at the end.
 */
#include "app/startup.h"

#include "engine/make_list.h"
#include "heads/name_heads.h"
#include "heads/office_heads.h"
#include "os/locale_text.h"
#include "os/process_environment.h"
#include "os/time_zone.h"

namespace kelvane {

void InitAppState(AppState& state, const char* argv0) {
    os::InitTimeZone();
    state.exeFolder = os::ExecutableFolder(argv0);
    state.currentFolder = os::CurrentFolder();
    state.language =
        os::MessagesAreJapanese() ? MessageLanguage::Japanese : MessageLanguage::English;
    // FIXME: LoadSettings fills the options once the settings store exists;
    // until then a run starts from the defaults.
    state.options = ListOptions{};
    // Has to follow the reset above, since it is given the separator choice of the fresh options.
    mnuSep_Click(state.options, state.options.SeparaterChar);
    // Probes in start-up order: the shortcut reader is built in, the Office
    // property reader is asked, the digests come with the linked nettle.
    state.capabilities.existWSH = true;
    state.capabilities.existDSOleFile = ExistDSOleDll();
    state.capabilities.cryptoLibrary = true;
    // The catalog is built from the capability flags, so each flag must be set before this call.
    state.headCatalog = BuildHeadCatalog(state.capabilities);
}

std::string CaptionText(const AppState& state) {
    std::string caption = kAppTitle;
    if (!state.CurrentSettingFile.empty()) caption += " - " + GetFileName(state.CurrentSettingFile);
    return caption + " - " + state.options.WildCard;
}

void UpdateCaption(const AppState& state, UserInterface& ui) { ui.SetCaption(CaptionText(state)); }

bool RunMakeListCommand(AppState& state, UserInterface& ui) {
    RunEnvironment env{ui, state.CancelRequested, state.AutoMode, {}};
    env.protectedFiles = {
        {state.settingsStorePath,
         "このファイルはゾルテムの設定の保存先なので、リストを出力できません。"},
        {state.CurrentSettingFile,
         "このファイルは使用中の設定ファイルなので、リストを出力できません。"},
    };
    UnreadEntries unread;
    // env only points to this local object, so the count is taken below, before the function
    // returns.
    env.unread = &unread;
    env.tell = [&state](const std::string& line) { Warn(state, line); };
    env.language = state.language;
    const bool completed = MakeListCommand(state.options, state.folderList, env);
    ++state.makeListRuns;
    if (!completed) ++state.makeListFailures;
    state.unreadEntries += unread.Count();
    return completed;
}

bool CarryOutCommandLine(AppState& state, UserInterface& ui, const CommandLine& commandLine) {
    for (const auto& line : IgnoredTokenWarnings(commandLine, state.language)) Warn(state, line);
    state.commandLineRefused = RefusesCommandLine(commandLine);
    if (state.commandLineRefused) return true;  // the job meant to end
    if (commandLine.tokens.empty()) return false;
    CarryOutTokens(state, ui, commandLine.tokens);
    // A quit asked for by a token wins over AutoMode: the closing list is not made.
    if (state.QuitRequested) return true;
    if (state.AutoMode) {
        RunMakeListCommand(state, ui);
        return true;
    }
    state.options.KeepListFileName = false;
    return false;
}

// The gravest outcome wins: one failed list together with five unread entries gives 1, not 3.
int ExitStatus(const AppState& state) {
    if (state.commandLineRefused) return 2;
    if (state.makeListFailures != 0 || state.switchFailures != 0) return 1;
    return state.unreadEntries == 0 ? 0 : 3;
}

}  // namespace kelvane
