#pragma once
// The main window's backend in the program: the process state of the app
// layer and the engine, settings and tools commands.
#include "app/app_state.h"
#include "os/shell_action.h"
#include "settings/settings_store.h"
#include "ui/main_window_backend.h"

namespace kelvane::ui {

class AppBackend : public MainWindowBackend {
public:
    // store and shell outlive the backend; Shutdown() writes the settings
    // into the store (or the current setting file).
    AppBackend(AppState& state, SettingsStore& store, ShellAction& shell);

    // Messages and prompts of the commands go to ui.
    void SetUserInterface(UserInterface* ui) { m_ui = ui; }

    ListOptions& Options() override { return m_state.options; }
    std::vector<ToolEntry>& Tools() override { return m_state.tools; }
    bool& ToolsChanged() override { return m_state.ToolsChanged; }
    std::string CurrentSettingFile() const override { return m_state.CurrentSettingFile; }
    const std::vector<std::string>& HeadCatalog() const override { return m_state.headCatalog; }
    CapabilityFlags Capabilities() const override { return m_state.capabilities; }
    std::string ProgramFolder() const override { return m_state.exeFolder; }
    std::string WebPage() const override;

    void MakeListCommand() override;
    void RequestCancel() override {
        m_state.QuitRequested = true;
        m_state.CancelRequested = true;
    }
    void OpenListFile() override;
    void LaunchTool(int number) override;
    bool ImportSettingFile(const std::string& path) override;
    bool ExportSettingFile(const std::string& path) override;
    bool DeleteSettings() override;
    void PromptWildCard() override;
    void PromptTime() override;
    void PromptCustomizedSeparater() override;
    std::string TimeSymbolFileName() override;
    void UpdateCaption() override;
    void Shutdown() override;

private:
    AppState& m_state;
    SettingsStore& m_store;
    ShellAction& m_shell;
    UserInterface* m_ui = nullptr;
};

}  // namespace kelvane::ui
