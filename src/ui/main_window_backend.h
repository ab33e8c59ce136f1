#pragma once
// What the main window needs from the rest of the program: the state it shows
// and edits, and the commands that live below the user interface. The real
// program wires it to the app layer; the tests use a fake.
#include <string>
#include <vector>

#include "engine/list_options.h"
#include "heads/head_catalog.h"
#include "settings/tool_entry.h"

namespace kelvane::ui {

class MainWindowBackend {
public:
    virtual ~MainWindowBackend() = default;

    // State that lives for the whole process.
    virtual ListOptions& Options() = 0;
    virtual std::vector<ToolEntry>& Tools() = 0;
    virtual bool& ToolsChanged() = 0;
    virtual std::string& CurrentSettingFile() = 0;
    virtual bool& SettingsDeleted() = 0;
    virtual const std::vector<std::string>& HeadCatalog() const = 0;
    virtual CapabilityFlags Capabilities() const = 0;
    // The folder of the running executable (setting-file dialogs open there).
    virtual std::string ProgramFolder() const = 0;
    // The author's web page for 作者のサイトへ(&W)...; empty: no such command.
    virtual std::string WebPage() const = 0;

    // Commands below the user interface.
    virtual void MakeListCommand() = 0;
    // Asks a run in progress to stop at its next cancellation check.
    virtual void RequestCancel() = 0;
    virtual void OpenListFile() = 0;
    virtual void LaunchTool(int number) = 0;  // tools counted from 1
    virtual bool LoadSettingFile(const std::string& path) = 0;
    virtual bool WriteSettingFile(const std::string& path) = 0;
    virtual bool RemoveStore() = 0;  // deletes the whole settings store
    // The three prompts of the Options menu (wildcard, file time, separator).
    virtual void PromptWildCard() = 0;
    virtual void PromptTime() = 0;
    virtual void PromptCustomizedSeparater() = 0;
    virtual std::string TimeSymbolFileName() = 0;
    virtual void UpdateCaption() = 0;
    // The shutdown steps (settings to the setting file or the store).
    virtual void Shutdown() = 0;
};

}  // namespace kelvane::ui
