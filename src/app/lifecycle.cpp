/*
 * Frames a run with the settings: StartUp sets the hooks, loads the stored settings and carries
 * out the command line on top of them, and ShutDown writes the result back. The state carries what
 * happened in between, such as a setting file in use or deleted settings, and ShutDown decides by
 * it what to write.
 */
#include "app/lifecycle.h"

#include "app/startup.h"
#include "os/process_environment.h"
#include "settings/setting_file.h"
#include "settings/stored_settings.h"
#include "tools/tool_launch.h"

namespace kelvane {

// The hooks hold ui and shell by reference, so both must live as long as the hooks can be called.
void InstallHooks(AppState& state, UserInterface& ui, ShellAction& shell) {
    state.loadSettingFile = [&ui](AppState& s, const std::string& path) {
        return LoadSettingFile(path, s.options, ui);
    };
    state.runTool = [&ui, &shell](AppState& s, const std::string& value) {
        if (!RunTool(value, ToolEnvironment{s.options, s.tools, ui, shell})) ++s.switchFailures;
    };
}

bool StartUp(AppState& state, SettingsStore& store, UserInterface& ui, ShellAction& shell,
             const CommandLine& commandLine) {
    InstallHooks(state, ui, shell);
    // Loaded before the command line, so that a switch wins over the stored value.
    LoadSettings(store, state.options, state.tools, state.ToolsChanged);
    ui.OptionsChanged();  // the boxes, the marks and the tool commands
    UpdateCaption(state, ui);
    return CarryOutCommandLine(state, ui, commandLine);
}

void ShutDown(AppState& state, SettingsStore& store) {
    // A refused command line did nothing, and a cron line that is wrong
    // every night must not rewrite the user's settings every night either.
    if (state.SettingsDeleted || state.commandLineRefused) return;
    const bool settingFileInUse = !state.CurrentSettingFile.empty();
    if (settingFileInUse)
        WriteSettingFile(state.CurrentSettingFile, state.options,
                         state.AutoMode ? WriteMode::Auto : WriteMode::Normal);
    SaveSettingsContext context;
    context.settingFileInUse = settingFileInUse;
    context.autoMode = state.AutoMode;
    context.toolsChanged = state.ToolsChanged;
    context.exePath = os::ExecutablePath();
    SaveSettings(store, state.options, state.tools, context);
}

bool DeleteSettingsCommand(AppState& state, SettingsStore& store, UserInterface& ui) {
    if (ui.ShowMessage("ゾルテムのレジストリを削除します。\r\n\r\nよろしいですか？", kAppTitle,
                       MessageIcon::Question, MessageButtons::OkCancel) != MessageAnswer::Ok)
        return false;
    if (store.RemoveAll()) {
        // Set only after the removal worked; it keeps ShutDown from writing the settings back into
        // the emptied store.
        state.SettingsDeleted = true;
        return true;
    }
    ui.ShowMessage("レジストリの削除に失敗しました。", kAppTitle, MessageIcon::Error,
                   MessageButtons::Ok);
    return false;
}

}  // namespace kelvane
