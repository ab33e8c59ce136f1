/*
 * Forwards the main window's commands to the free functions of the app, engine, settings and tools
 * layers, handing them the shared AppState. Commands that show messages or prompts need the user
 * interface set beforehand; until then they do nothing, and those with a result return false.
 */
#include "ui/app_backend.h"

#include "app/lifecycle.h"
#include "app/startup.h"
#include "engine/file_filters.h"
#include "engine/list_format.h"
#include "engine/time_symbol_file_name.h"
#include "os/time_zone.h"
#include "settings/setting_file.h"
#include "tools/tool_launch.h"

#ifndef KELVANE_WEB_PAGE
// Takes effect only when the build doesn't define the page itself.
#define KELVANE_WEB_PAGE ""
#endif

namespace kelvane::ui {

AppBackend::AppBackend(AppState& state, SettingsStore& store, ShellAction& shell)
    : m_state(state), m_store(store), m_shell(shell) {}

std::string AppBackend::WebPage() const { return KELVANE_WEB_PAGE; }

void AppBackend::MakeListCommand() {
    if (m_ui) RunMakeListCommand(m_state, *m_ui);
}

// The kelvane:: is needed here and below: the member of the same name would hide the free
// function.
void AppBackend::OpenListFile() { kelvane::OpenListFile(m_state.options, m_shell); }

void AppBackend::LaunchTool(int number) {
    if (!m_ui) return;
    // The result is dropped because LaunchTool() has already shown its message when a start fails.
    kelvane::LaunchTool(number, ToolEnvironment{m_state.options, m_state.tools, *m_ui, m_shell});
}

bool AppBackend::ImportSettingFile(const std::string& path) {
    if (!m_ui ||
        !kelvane::ImportSettingFile(path, m_state.options, m_state.CurrentSettingFile, *m_ui))
        return false;
    // The caption is refreshed only after a successful import.
    kelvane::UpdateCaption(m_state, *m_ui);
    return true;
}

bool AppBackend::ExportSettingFile(const std::string& path) {
    // AutoMode decides the write mode passed on.
    if (!m_ui || !kelvane::ExportSettingFile(path, m_state.options,
                                             m_state.AutoMode ? WriteMode::Auto : WriteMode::Normal,
                                             m_state.CurrentSettingFile, *m_ui))
        return false;
    kelvane::UpdateCaption(m_state, *m_ui);
    return true;
}

bool AppBackend::DeleteSettings() { return m_ui && DeleteSettingsCommand(m_state, m_store, *m_ui); }

void AppBackend::PromptWildCard() {
    if (!m_ui) return;
    SetWildCardPrompt(m_state.options, *m_ui);
    kelvane::UpdateCaption(m_state, *m_ui);
}

void AppBackend::PromptTime() {
    if (m_ui) SetTimePrompt(m_state.options, *m_ui);
}

void AppBackend::PromptCustomizedSeparater() {
    if (m_ui) SetUserSeparatorPrompt(m_state.options, *m_ui);
}

// Asks for the time on each call, so the name can change between calls.
std::string AppBackend::TimeSymbolFileName() {
    return kelvane::TimeSymbolFileName(m_state.options.FileName, os::LocalNow());
}

void AppBackend::UpdateCaption() {
    if (m_ui) kelvane::UpdateCaption(m_state, *m_ui);
}

// Needs no user interface, so it also works when none was set.
void AppBackend::Shutdown() { ShutDown(m_state, m_store); }

}  // namespace kelvane::ui
