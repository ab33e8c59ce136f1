#pragma once
// Setting files: INI files that carry a copy of the list options and both
// recent-entry lists, marked by FileType=ゾルテム設定ファイル.
#include <string>

#include "engine/list_options.h"
#include "engine/user_interface.h"

namespace kelvane {

inline constexpr const char* kSettingFileMarker = "ゾルテム設定ファイル";
// The failure messages of the load command (also of the "/s" switch) and of
// the save command.
inline constexpr const char* kSettingFileLoadFailed = "設定ファイルの読み込みに失敗しました。";
inline constexpr const char* kSettingFileWriteFailed = "設定ファイルの書き出しに失敗しました。";

// Imports a setting file into options. A missing file or one without the
// marker shows its message and changes nothing; a file without a usable Heads
// has already replaced both recent-entry lists; a Boolean key that does not
// convert ends the load there, keeping what was loaded. Calls
// ui.OptionsChanged() whenever something was replaced.
bool LoadSettingFile(const std::string& path, ListOptions& options, UserInterface& ui);

// Exports options into a setting file (created when missing; keys that exist
// are replaced in place, others are left alone). In auto mode nothing is
// written and the result is false. The file is replaced in one atomic write,
// so a crash never leaves it half written; the result is false when Heads
// or that write failed.
enum class WriteMode { Normal, Auto };
bool WriteSettingFile(const std::string& path, const ListOptions& options, WriteMode mode);

// The load command once a name has been chosen, and the "/s" switch: on
// success path becomes currentSettingFile, on failure the failure message
// follows. The caller updates the caption.
bool ImportSettingFile(const std::string& path, ListOptions& options,
                       std::string& currentSettingFile, UserInterface& ui);
// The save command once a name has been chosen.
bool ExportSettingFile(const std::string& path, const ListOptions& options, WriteMode mode,
                       std::string& currentSettingFile, UserInterface& ui);

}  // namespace kelvane
