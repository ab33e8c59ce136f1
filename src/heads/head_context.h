#pragma once
// What a head rule sees of one entry, and the values computed once per run.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "checksum/checksum_set.h"
#include "os/directory_search.h"

namespace kelvane {

class FolderTotalsCache;  // directory totals, once per directory per run (size_heads.h)
struct RowCaches;         // the calling worker's caches of this run (row_caches.h)

// Computed once per run from the base folder (element 0 of FolderList).
struct RunValues {
    std::string baseFolder;   // ends in "/"
    std::string driveLetter;  // empty on POSIX
    std::string rootPath;     // mount point of the base folder's volume, ends in "/"
    std::string basePath;
    std::string volumeName;
    std::string volumeSerial;
    std::shared_ptr<FolderTotalsCache> folderTotals;
    // Set when the run is being cancelled: the readers of documents stop
    // at their next loop. Null when nothing can cancel.
    const std::atomic<bool>* cancel = nullptr;
};

// The Office property set of one row: value text by head name.
struct OfficeRowState {
    bool built = false;
    bool failed = false;
    std::unordered_map<std::string, std::string> values;
};

struct EntryContext {
    const os::DirEntry& entry;
    std::string_view folderPath;  // ends in "/"
    std::string_view fullPath;    // folderPath + entry.name
    const RunValues& run;
    const ChecksumTexts& checksums;
    const std::vector<std::string>& officeHeads;  // selected heads beginning with "Office文書の"
    OfficeRowState& office;
    RowCaches& caches;
};

}  // namespace kelvane
