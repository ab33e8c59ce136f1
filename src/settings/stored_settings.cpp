/*
 * Copies the user's options, recent-entry lists and tools out of the settings store and back into
 * it. LoadSettings reads under one read-only batch and turns each text into its field, with a
 * default for what is missing or does not convert. SaveSettings goes the other way under one
 * read-write batch, so its many WriteValue calls change a snapshot that Commit writes once. The
 * toolsChanged flag links the two: LoadSettings raises it when it takes over the legacy program,
 * and SaveSettings rewrites the tool list only when its context has it set.
 */
#include "settings/stored_settings.h"

#include <set>

#include "settings/value_text.h"

namespace kelvane {

namespace {

// Loading and saving share these section names, so changing one cuts the user off from the values
// already stored under it.
constexpr const char* kSettings = "Settings";
constexpr const char* kCompareFileTime = "CompareFileTime";
constexpr const char* kFolderHistory = "FolderHistory";
constexpr const char* kFileNameHistory = "FileNameHistory";
constexpr const char* kTool = "Tool";
// Applies only when the Heads key is missing; a Heads stored empty is passed to SplitHeads as it
// is.
constexpr const char* kDefaultHeads = "ファイル名|パス名|サイズ（バイト）|更新日時|";
constexpr const char* kLegacyToolName = "データベースソフト";

// Stored texts that do not convert (the program never writes such) give the
// default of the key.
int32_t ReadInt(SettingsStore& store, const char* section, const char* key, int32_t def) {
    return ParseIntegerText(store.ReadValue(section, key, std::to_string(def))).value_or(def);
}

// Falls back to def on bad text, where the load of a setting file would stop instead.
bool ReadBool(SettingsStore& store, const char* section, const char* key, bool def) {
    return ParseBooleanText(store.ReadValue(section, key, BooleanText(def))).value_or(def);
}

// A recent-entry list as the keys "0", "1", ...; every other key of its
// section goes, so that an entry the list lost (a cleared entry, a shorter
// list from a setting file) does not come back at the next start.
void WriteHistory(SettingsStore& store, const char* section,
                  const std::vector<std::string>& entries) {
    // With no entries there are no keys to keep, so the whole section goes.
    if (entries.empty()) {
        store.RemoveSection(section);
        return;
    }
    std::set<std::string> keys;
    for (size_t k = 0; k < entries.size(); ++k) {
        keys.insert(std::to_string(k));
        store.WriteValue(section, std::to_string(k), entries[k]);
    }
    // With the keys 0 to 4 stored and two entries now, 0 and 1 are overwritten and 2, 3 and 4 are
    // deleted here. ReadSection returns its own copy, so deleting from the store does not disturb
    // the loop. Keys that are not such numbers go as well, which matters because LoadSettings
    // takes every value of the section as an entry.
    for (const auto& kv : store.ReadSection(section))
        if (!keys.count(kv.first)) store.DeleteValue(section, kv.first);
}

}  // namespace

void LoadSettings(SettingsStore& store, ListOptions& options, ToolList& tools, bool& toolsChanged) {
    // Keeps all reads below on the same snapshot, so a second instance saving meanwhile cannot mix
    // old and new values. It ends with the function.
    StoreBatch batch(store, SettingsStore::BatchKind::ReadOnly);

    options.Heads = SplitHeads(store.ReadValue(kSettings, "Heads", kDefaultHeads));
    options.Folder = store.ReadValue(kSettings, "Folder", "");
    options.SubdirChk = ReadInt(store, kSettings, "SubdirChk", 0);
    options.FileName = store.ReadValue(kSettings, "FileName", "");
    options.UseTimeSymbol = ReadInt(store, kSettings, "UseTimeSymbol", 0);
    options.WildCard = store.ReadValue(kSettings, "WildCard", "*.*");
    options.ExclusionAttributes = ReadInt(store, kSettings, "ExclusionAttributes", 16);

    options.SearchCheckedAttributes = ReadBool(store, kSettings, "SearchCheckedAttributes", false);
    options.CustomizedSeparater = store.ReadValue(kSettings, "CustomizedSeparater", "");
    int sep = ReadInt(store, kSettings, "SeparaterChar", 0);
    // A stored 7 or -1 is out of range and becomes 0.
    mnuSep_Click(options, sep >= 0 && sep <= 3 ? sep : 0);  // an unknown item is the comma

    options.Append = ReadBool(store, kSettings, "Append", false);
    options.DoubleQuate = ReadBool(store, kSettings, "DoubleQuate", true);
    options.NotWriteHeader = ReadBool(store, kSettings, "NotWriteHeader", false);
    options.ListEncoding = ReadListEncoding(store.ReadValue(kSettings, "ListEncoding", ""));
    options.FormulaGuard = ReadBool(store, kSettings, "FormulaGuard", false);
    options.RememberChecksums = ReadBool(store, kSettings, "RememberChecksums", false);

    options.Enable = ReadBool(store, kCompareFileTime, "Enable", false);
    options.Kind = store.ReadValue(kCompareFileTime, "Kind", kKindLastWrite);
    options.Time = store.ReadValue(kCompareFileTime, "Time", kTimeNone);
    options.Way = store.ReadValue(kCompareFileTime, "Way", kWayAfter);
    options.OutputFileName1 = store.ReadValue(kCompareFileTime, "OutputFileName1", "");
    options.OutputFileName2 = store.ReadValue(kCompareFileTime, "OutputFileName2", "");

    // Every stored entry, in stored order; the key names are not looked at.
    options.FolderHistory.clear();
    for (auto& kv : store.ReadSection(kFolderHistory)) options.FolderHistory.push_back(kv.second);
    options.FileNameHistory.clear();
    for (auto& kv : store.ReadSection(kFileNameHistory))
        options.FileNameHistory.push_back(kv.second);

    // The list is rebuilt from nothing, so entries the caller had in tools are dropped.
    tools.clear();
    toolsChanged = false;
    int n = 1;
    std::string legacy = store.ReadValue(kSettings, "DBSoft", "");
    if (!legacy.empty()) {
        tools.push_back(ToolEntry{kLegacyToolName, legacy, "", "", "open"});
        toolsChanged = true;
        // The legacy program takes the place of tool 1, so reading goes on with Name2 and a stored
        // Name1 is not looked at.
        n = 2;
    }
    // Tools are numbered without gaps and an empty name ends the list: with Name1, Name2 and Name4
    // stored, two tools are loaded. The other fields may be empty without ending it.
    for (;; ++n) {
        std::string num = std::to_string(n);
        std::string name = store.ReadValue(kTool, "Name" + num, "");
        if (name.empty()) break;
        tools.push_back(ToolEntry{name, store.ReadValue(kTool, "Application" + num, ""),
                                  store.ReadValue(kTool, "Parameter" + num, ""),
                                  store.ReadValue(kTool, "DefaultDirectory" + num, ""),
                                  store.ReadValue(kTool, "Operation" + num, "")});
    }
}

bool SaveSettings(SettingsStore& store, const ListOptions& options, const ToolList& tools,
                  const SaveSettingsContext& context) {
    StoreBatch batch(store, SettingsStore::BatchKind::ReadWrite);
    // Comes before the early return, so the path is stored in auto mode too.
    store.WriteValue(kSettings, "ExePath", context.exePath);
    // Leaves the stored options as they were, and the tools too: even with toolsChanged set,
    // neither the tool list nor DBSoft is touched on this way out.
    if (context.autoMode || context.settingFileInUse) return batch.Commit();

    // The results of these writes are not checked, because inside the batch they only concern the
    // snapshot. Commit reports whether the file was written. Equal values do not mark the snapshot
    // dirty, so saving unchanged settings writes no file and still succeeds.
    store.WriteValue(kSettings, "Heads", JoinHeads(options.Heads));
    store.WriteValue(kSettings, "Folder", options.Folder);
    store.WriteValue(kSettings, "SubdirChk", std::to_string(options.SubdirChk));
    store.WriteValue(kSettings, "FileName", options.FileName);
    store.WriteValue(kSettings, "UseTimeSymbol", std::to_string(options.UseTimeSymbol));
    store.WriteValue(kSettings, "WildCard", options.WildCard);
    store.WriteValue(kSettings, "ExclusionAttributes", std::to_string(options.ExclusionAttributes));
    store.WriteValue(kSettings, "SeparaterChar", std::to_string(options.SeparaterChar));
    store.WriteValue(kSettings, "SearchCheckedAttributes",
                     BooleanText(options.SearchCheckedAttributes));
    store.WriteValue(kSettings, "CustomizedSeparater", options.CustomizedSeparater);
    store.WriteValue(kSettings, "Append", BooleanText(options.Append));
    store.WriteValue(kSettings, "DoubleQuate", BooleanText(options.DoubleQuate));
    store.WriteValue(kSettings, "NotWriteHeader", BooleanText(options.NotWriteHeader));
    store.WriteValue(kSettings, "ListEncoding", ListEncodingText(options.ListEncoding));
    store.WriteValue(kSettings, "FormulaGuard", BooleanText(options.FormulaGuard));
    store.WriteValue(kSettings, "RememberChecksums", BooleanText(options.RememberChecksums));

    store.WriteValue(kCompareFileTime, "Enable", BooleanText(options.Enable));
    store.WriteValue(kCompareFileTime, "Kind", options.Kind);
    store.WriteValue(kCompareFileTime, "Time", options.Time);
    store.WriteValue(kCompareFileTime, "Way", options.Way);
    store.WriteValue(kCompareFileTime, "OutputFileName1", options.OutputFileName1);
    store.WriteValue(kCompareFileTime, "OutputFileName2", options.OutputFileName2);

    WriteHistory(store, kFolderHistory, options.FolderHistory);
    WriteHistory(store, kFileNameHistory, options.FileNameHistory);

    if (context.toolsChanged) {
        // Cleared first because loading goes on to the first missing name: going from three tools
        // to two would otherwise leave Name3 to be loaded again.
        store.RemoveSection(kTool);
        for (size_t i = 0; i < tools.size(); ++i) {
            // Stored numbers start at 1, as LoadSettings expects, so tools[0] becomes Name1.
            std::string num = std::to_string(i + 1);
            store.WriteValue(kTool, "Name" + num, tools[i].Name);
            store.WriteValue(kTool, "Application" + num, tools[i].Application);
            store.WriteValue(kTool, "Parameter" + num, tools[i].Parameter);
            store.WriteValue(kTool, "DefaultDirectory" + num, tools[i].DefaultDirectory);
            store.WriteValue(kTool, "Operation" + num, tools[i].Operation);
        }
        // The legacy program now lives in the tool list just written.
        store.DeleteValue(kSettings, "DBSoft");
    }
    // The new tool list and the removal of DBSoft reach the file in this same write, so the legacy
    // program is not lost between the two. If DBSoft stayed, the next load would put it in front
    // again and skip the Name1 just stored.
    return batch.Commit();
}

}  // namespace kelvane
