#pragma once
// The subfolder scan that builds FolderList.
#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/result.h"
#include "core/thread_start.h"
#include "engine/user_interface.h"
#include "os/directory_search.h"

namespace kelvane {

// Ordered folder paths of one run, each ending in "/"; element 0 the base folder.
using FolderList = std::vector<std::string>;

// Appends "/" unless text already ends in one (an empty text becomes "/").
std::string WithTrailingSlash(const std::string& text);

// Whether a folder that cannot be opened or read is left out without a
// word, as the list rules treat an unreadable folder: no permission, gone
// meanwhile (also as /proc and network mounts say it), or a loop of links.
// Anything else (no descriptors or memory left, an I/O error) fails the
// run: its list would be short without a sign.
bool IsUnreadableFolder(const Error& error);

// Fills folders with folder and every folder below it in level order.
// Symbolic links to folders are not walked into (they are still entries of
// the listing), and a folder reached a second time (a bind mount, a
// hard-linked folder) is left out, so the scan ends on any tree. Reports the
// running count on the progress label and lets pending input through after
// each folder; stops at the next folder once cancelRequested is set (the
// caller then sees the flag). A folder that fails otherwise than
// IsUnreadableFolder ends the scan with its error, as does a failure of the
// scan's own threads.
// workers: threads that list folders ahead (0: one per usable processor).
Result<void> CollectSubfolders(const std::string& folder, FolderList& folders, UserInterface& ui,
                               const std::atomic<bool>& cancelRequested, unsigned workers = 0,
                               const ThreadStarter& starter = {});

// The walk itself, for callers that need the count or one step at a time.
class SubfolderWalk {
public:
    SubfolderWalk(const std::string& baseFolder, FolderList& folders);
    // Appends the direct subfolders of folders[index] (their order: the
    // directory search's); the search's failure when it has one.
    Result<void> AddSubfolders(std::size_t index);
    // The same with the subfolders already listed (os::FindSubfolders).
    void AddListedSubfolders(std::size_t index, const std::vector<os::DirEntry>& subfolders);
    std::size_t SubfolderCount() const { return m_count; }

private:
    struct Identity {
        uint64_t device = 0;
        uint64_t inode = 0;
        bool operator==(const Identity&) const = default;
    };
    struct IdentityHash {
        std::size_t operator()(const Identity& id) const {
            return std::size_t(id.inode * 0x9E3779B97F4A7C15ULL ^ id.device);
        }
    };

    FolderList& m_folders;
    std::unordered_set<Identity, IdentityHash> m_walked;  // every folder taken so far
    std::size_t m_count = 0;
};

}  // namespace kelvane
