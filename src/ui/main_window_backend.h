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
    // The setting file in use (the setting-file dialogs propose it); empty: none.
    virtual std::string CurrentSettingFile() const = 0;
    virtual const std::vector<std::string>& HeadCatalog() const = 0;
    virtual CapabilityFlags Capabilities() const = 0;
    // The folder of the running executable (setting-file dialogs open there).
    virtual std::string ProgramFolder() const = 0;
    // The author's web page for 作者のサイトへ(&W)...; empty: no such command.
    virtual std::string WebPage() const = 0;

    // Commands below the user interface.
    virtual void MakeListCommand() = 0;
    // The window is closing during a run: asks the run to stop at its next
    // cancellation check and the command line to carry out nothing more.
    virtual void RequestCancel() = 0;
    virtual void OpenListFile() = 0;
    virtual void LaunchTool(int number) = 0;  // tools counted from 1
    // The load and save commands once a name has been chosen: with their
    // messages, the current setting file and the caption. True on success.
    virtual bool ImportSettingFile(const std::string& path) = 0;
    virtual bool ExportSettingFile(const std::string& path) = 0;
    // The delete command (asks, removes the whole store, reports a failure).
    // True when the store is gone and the program is to end.
    virtual bool DeleteSettings() = 0;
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
