#pragma once
// The process state that start-up builds and that lives until shutdown; the
// main window and the console run share it.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "engine/folder_walk.h"
#include "engine/list_options.h"
#include "engine/user_interface.h"
#include "heads/head_catalog.h"
#include "settings/tool_entry.h"

namespace kelvane {

struct AppState {
    ListOptions options;
    FolderList folderList;
    bool AutoMode = false;
    std::atomic<bool> CancelRequested{false};
    // The window was closed while the command line ran: the switches still
    // to come are not carried out (a later make would replace its list).
    std::atomic<bool> QuitRequested{false};
    std::string CurrentSettingFile;
    std::string settingsStorePath;  // the store's file, which no list may replace
    bool SettingsDeleted = false;
    CapabilityFlags capabilities;
    std::vector<std::string> headCatalog;
    std::string exeFolder;      // the program's folder, without a final "/"
    std::string currentFolder;  // the working folder at start, for relative switch paths
    // The registered tools, and whether they differ from what the store holds.
    ToolList tools;
    bool ToolsChanged = false;

    // Make-list commands carried out, and how many did not complete.
    int makeListRuns = 0;
    int makeListFailures = 0;
    // Switches that failed (a setting file that did not load, a tool that
    // could not be started): an unattended run must not end as a success
    // when it did not do what it was asked.
    int switchFailures = 0;
    // Entries the make-list commands could not read (each named on stderr):
    // the lists were written, but not of everything (exit status 3).
    std::size_t unreadEntries = 0;

    // Where the command line reports what it ignores or cannot use, whatever
    // the user interface (one line, UTF-8, without its line end); empty
    // means standard error.
    std::function<void(const std::string& line)> warn;
    MessageLanguage language = MessageLanguage::English;  // of those lines

    // Filled by the settings and tools layers; empty means "not available".
    // loadSettingFile: true when the file was loaded (it shows its own messages).
    std::function<bool(AppState&, const std::string& path)> loadSettingFile;
    // runTool: the "/o" value, a tool name or number.
    std::function<void(AppState&, const std::string& value)> runTool;
    // The command line was refused (RefusesCommandLine): nothing of it was
    // carried out, nothing is stored, and the exit status is 2.
    bool commandLineRefused = false;
};

}  // namespace kelvane
