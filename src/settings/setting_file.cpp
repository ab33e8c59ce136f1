/*
 * Carries the list options and both recent-entry lists between a ListOptions and an INI file.
 * Import checks that the path exists and holds the marker before LoadBody touches the options;
 * export writes the same keys, so a key renamed on one side has to be renamed on the other. Both
 * directions run inside one cIni batch. ini.Section is shared state that directs the reads and
 * writes after it, so it has to be set before each group of keys. ImportSettingFile and
 * ExportSettingFile add the general failure message and change the current file name only on
 * success.
 */
#include "settings/setting_file.h"

#include <optional>
#include <unordered_map>

#include "os/whole_file.h"
#include "settings/ini_file.h"
#include "settings/value_text.h"

namespace kelvane {

namespace {

// Default for reading Heads, so that a missing key can be told from one stored empty. A stored
// text equal to it counts as missing too.
constexpr const char* kNothing = "nothing";

void ShowError(UserInterface& ui, const std::string& text) {
    ui.ShowMessage(text, kAppTitle, MessageIcon::Error, MessageButtons::Ok);
}

// The keys "0", "1", ... up to the first one missing or empty. The section is
// read once: a file of junk may hold a million such keys.
std::vector<std::string> ReadHistory(cIni& ini, const char* section) {
    ini.Section = section;
    std::unordered_map<std::string, std::string> values;
    // When a key turns up twice, emplace keeps the first value.
    for (auto& [key, value] : ini.GetAllKeyEx()) values.emplace(key, std::move(value));
    std::vector<std::string> out;
    // With the keys 0=a, 1=b and 3=d the loop stops at the missing 2 and returns a and b. Each
    // number is looked up once, so its text can be moved out of the map.
    for (int k = 0;; ++k) {
        auto it = values.find(std::to_string(k));
        if (it == values.end() || it->second.empty()) break;
        out.push_back(std::move(it->second));
    }
    return out;
}

// The section is deleted first because ReadHistory goes on as long as the numbers do: after a list
// of five, a new list of two would otherwise leave the keys 2 to 4 to be read back as entries.
void WriteHistory(cIni& ini, const char* section, const std::vector<std::string>& entries) {
    ini.Section = section;
    ini.DeleteSection();
    for (size_t k = 0; k < entries.size(); ++k) ini.SetString(std::to_string(k), entries[k]);
}

// Steps 3 to 8 of the load; false ends it where it stands.
bool LoadBody(cIni& ini, ListOptions& options) {
    options.FolderHistory = ReadHistory(ini, "FolderHistory");
    options.FileNameHistory = ReadHistory(ini, "FileNameHistory");

    // ReadHistory left ini.Section on a history section, so it is set anew before Heads is read.
    ini.Section = "Settings";
    std::string heads = ini.GetString("Heads", kNothing);
    if (heads == kNothing) return false;
    options.Heads = SplitHeads(heads);

    // A missing key gives def, which replaces the field's former value. Text that does not convert
    // leaves the field alone and returns false: with Append=maybe, Folder and the separator are
    // already new, while Append, DoubleQuate and what follows keep their former values. ini is
    // captured by reference, so the key is looked up in the section set at the time of the call,
    // which is how Enable comes from CompareFileTime.
    auto readBool = [&](const char* key, const char* def, bool& field) {
        std::optional<bool> v = ParseBooleanText(ini.GetString(key, def));
        if (v) field = *v;
        return v.has_value();
    };
    options.Folder = ini.GetString("Folder", "");
    options.SubdirChk = ini.GetValue("SubdirChk", 0);
    options.FileName = ini.GetString("FileName", "");
    options.UseTimeSymbol = ini.GetValue("UseTimeSymbol", 0);
    options.WildCard = ini.GetString("WildCard", "*.*");
    options.ExclusionAttributes = ini.GetValue("ExclusionAttributes", 16);
    if (!readBool("SearchCheckedAttributes", "False", options.SearchCheckedAttributes))
        return false;
    options.CustomizedSeparater = ini.GetString("CustomizedSeparater", "");
    int sep = ini.GetValue("SeparaterChar", 0);
    mnuSep_Click(options, sep >= 0 && sep <= 3 ? sep : 0);  // an unknown item is the comma
    if (!readBool("Append", "False", options.Append)) return false;
    if (!readBool("DoubleQuate", "True", options.DoubleQuate)) return false;
    if (!readBool("NotWriteHeader", "False", options.NotWriteHeader)) return false;
    options.ListEncoding = ReadListEncoding(ini.GetString("ListEncoding", ""));
    if (!readBool("FormulaGuard", "False", options.FormulaGuard)) return false;
    if (!readBool("RememberChecksums", "False", options.RememberChecksums)) return false;

    ini.Section = "CompareFileTime";
    if (!readBool("Enable", "False", options.Enable)) return false;
    options.Kind = ini.GetString("Kind", kKindLastWrite);
    options.Time = ini.GetString("Time", kTimeNone);
    options.Way = ini.GetString("Way", kWayAfter);
    options.OutputFileName1 = ini.GetString("OutputFileName1", "");
    options.OutputFileName2 = ini.GetString("OutputFileName2", "");
    return true;
}

}  // namespace

bool LoadSettingFile(const std::string& path, ListOptions& options, UserInterface& ui) {
    if (os::GetPathKind(path) == os::PathKind::Missing) {
        ShowError(ui, "指定された設定ファイル\r\n\r\n" + path + "\r\n\r\nは存在しません。");
        return false;
    }
    cIni ini;
    ini.FileName = path;
    ini.BeginBatch();  // one read, so the whole load sees one version of the file
    ini.Section = "FileType";
    if (ini.GetString("FileType", "") != kSettingFileMarker) {
        // The batch is closed before the message, so it is not open during ShowMessage.
        ini.EndBatch();
        ShowError(ui, path + "\r\n\r\nこのファイルはゾルテムの設定ファイルではありません。");
        return false;
    }
    bool ok = LoadBody(ini, options);
    ini.EndBatch();
    // Also called when LoadBody gave up, because both recent-entry lists are replaced before its
    // first exit.
    ui.OptionsChanged();
    return ok;
}

bool WriteSettingFile(const std::string& path, const ListOptions& options, WriteMode mode) {
    if (mode == WriteMode::Auto) return false;
    cIni ini;
    ini.FileName = path;
    ini.BeginBatch();
    ini.Section = "FileType";
    ini.SetString("FileType", kSettingFileMarker);
    ini.Section = "Settings";
    // Heads is the one key whose own result is checked; for the others only the result of EndBatch
    // counts. This early exit has to close the batch as well.
    if (!ini.SetString("Heads", JoinHeads(options.Heads))) {
        ini.EndBatch();
        return false;
    }
    auto setBool = [&](const char* key, bool v) { ini.SetString(key, BooleanText(v)); };
    ini.SetString("Folder", options.Folder);
    ini.SetValue("SubdirChk", options.SubdirChk);
    ini.SetString("FileName", options.FileName);
    ini.SetValue("UseTimeSymbol", options.UseTimeSymbol);
    ini.SetString("WildCard", options.WildCard);
    ini.SetValue("ExclusionAttributes", options.ExclusionAttributes);
    // Only the item number is saved; LoadBody hands it to mnuSep_Click to select the separator
    // again.
    ini.SetValue("SeparaterChar", options.SeparaterChar);
    setBool("SearchCheckedAttributes", options.SearchCheckedAttributes);
    ini.SetString("CustomizedSeparater", options.CustomizedSeparater);
    setBool("Append", options.Append);
    setBool("DoubleQuate", options.DoubleQuate);
    setBool("NotWriteHeader", options.NotWriteHeader);
    ini.SetString("ListEncoding", ListEncodingText(options.ListEncoding));
    setBool("FormulaGuard", options.FormulaGuard);
    setBool("RememberChecksums", options.RememberChecksums);

    ini.Section = "CompareFileTime";
    setBool("Enable", options.Enable);
    ini.SetString("Kind", options.Kind);
    ini.SetString("Time", options.Time);
    ini.SetString("Way", options.Way);
    ini.SetString("OutputFileName1", options.OutputFileName1);
    ini.SetString("OutputFileName2", options.OutputFileName2);

    WriteHistory(ini, "FolderHistory", options.FolderHistory);
    WriteHistory(ini, "FileNameHistory", options.FileNameHistory);
    // Success only when the file really holds all of it.
    return ini.EndBatch();
}

bool ImportSettingFile(const std::string& path, ListOptions& options,
                       std::string& currentSettingFile, UserInterface& ui) {
    if (LoadSettingFile(path, options, ui)) {
        currentSettingFile = path;
        return true;
    }
    // After a failed load options may be partly replaced, while currentSettingFile still names the
    // previous file. For a missing or unmarked file this message follows the specific one from
    // LoadSettingFile.
    ShowError(ui, kSettingFileLoadFailed);
    return false;
}

bool ExportSettingFile(const std::string& path, const ListOptions& options, WriteMode mode,
                       std::string& currentSettingFile, UserInterface& ui) {
    if (WriteSettingFile(path, options, mode)) {
        currentSettingFile = path;
        return true;
    }
    ShowError(ui, kSettingFileWriteFailed);
    return false;
}

}  // namespace kelvane
