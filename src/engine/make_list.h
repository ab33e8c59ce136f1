#pragma once
// The make-list command and MakeList, the run that writes one list file.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "core/result.h"
#include "engine/folder_walk.h"
#include "engine/list_options.h"
#include "engine/unread_entries.h"
#include "engine/user_interface.h"
#include "os/executor.h"
#include "text/calendar.h"

namespace kelvane {

// The source named in the title of the general error path for our own failures.
inline constexpr const char* kErrorSource = "Kelvane";

// A file that a list must never be written into (the settings store, the
// current setting file: the list would be lost when the settings are saved,
// and the settings with it): its path and the sentence that says what it is.
struct ProtectedFile {
    std::string path;
    std::string what;
};

// What a run needs beside the options: the user, the cancel flag that the
// progress window's Cancel button sets, AutoMode, the clock, and the files
// that a list must not replace.
struct RunEnvironment {
    UserInterface& ui;
    std::atomic<bool>& cancelRequested;
    bool autoMode = false;
    std::function<text::SystemTime()> now;  // empty: the local clock
    unsigned workers = 0;  // row threads; 0: one per usable processor, 1: the caller alone
    std::vector<ProtectedFile> protectedFiles = {};
    // The run's threads; null: the run makes an executor of `workers` threads.
    os::Executor* executor = nullptr;
    // The checksum memory of RememberChecksums; empty: the user's
    // (ChecksumMemory::DefaultPath).
    std::string checksumMemory = {};
    // Its clock, nanoseconds since 1970; empty: the wall clock.
    std::function<int64_t()> memoryClock = {};
    // Where the run names and counts the entries it could not read (null:
    // nowhere); the make-list command tells their lines through tell (one
    // line without its line end; empty: not told) once the run has ended.
    UnreadEntries* unread = nullptr;
    std::function<void(const std::string& line)> tell = {};
    MessageLanguage language = MessageLanguage::English;  // of those lines
};

// Resolves ListFileName, checks the options (each failure with its message),
// asks before replacing an existing file (not in AutoMode, not when
// appending), builds folders, runs MakeList and reports. After a complete
// run it records the folder and file name in their recent-entry lists and
// shifts OutputFileName1/2. True when the list was written completely
// (entries it could not read are no failure: env.unread counts them, and
// the success message adds a line with their count).
bool MakeListCommand(ListOptions& options, FolderList& folders, const RunEnvironment& env);

// Writes the list of folders into options.ListFileName. 0 when every folder
// was listed, -1 after a cancel or a failure (already reported).
int MakeList(const ListOptions& options, const FolderList& folders, const RunEnvironment& env);

// The general error path's message: "Error" + number, CR LF, description,
// titled "Error-" + source.
void ShowRunError(UserInterface& ui, const Error& error, const std::string& source = kErrorSource);

}  // namespace kelvane
