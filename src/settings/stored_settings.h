#pragma once
// Loading everything the user set up from the settings store at start-up,
// and writing it back at shutdown.
#include <string>

#include "engine/list_options.h"
#include "settings/settings_store.h"
#include "settings/tool_entry.h"

namespace kelvane {

// Fills options (fields, Separator, both recent-entry lists, the last two
// list files) and the tool list; toolsChanged is set when the legacy DBSoft
// program became tool 1. Reads the store in one locked snapshot and writes
// nothing: the DBSoft key goes only when SaveSettings writes the tool list
// that holds its tool, so an auto-mode shutdown cannot lose it.
void LoadSettings(SettingsStore& store, ListOptions& options, ToolList& tools, bool& toolsChanged);

struct SaveSettingsContext {
    bool settingFileInUse = false;  // a setting file is current
    bool autoMode = false;
    bool toolsChanged = false;
    std::string exePath;  // the full path of the running executable
};

// ExePath always; the rest only outside auto mode and without a current
// setting file. One atomic write of the store; false when it failed.
bool SaveSettings(SettingsStore& store, const ListOptions& options, const ToolList& tools,
                  const SaveSettingsContext& context);

}  // namespace kelvane
