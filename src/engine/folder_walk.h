#pragma once
// The subfolder scan that builds FolderList.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/user_interface.h"
#include "os/directory_search.h"

namespace kelvane {

// Ordered folder paths of one run, each ending in "/"; element 0 the base folder.
using FolderList = std::vector<std::string>;

// Appends "/" unless text already ends in one (an empty text becomes "/").
std::string WithTrailingSlash(const std::string& text);

// Fills folders with folder and every folder below it in level order.
// Links to folders are followed, except to a folder that is one of the
// folder's own ancestors (which would never end). Reports the running count
// on the progress label and lets pending input through after each folder.
// workers: threads that list folders ahead (0: one per core).
void CollectSubfolders(const std::string& folder, FolderList& folders, UserInterface& ui,
                       unsigned workers = 0);

// The walk itself, for callers that need the count or one step at a time.
class SubfolderWalk {
public:
    SubfolderWalk(const std::string& baseFolder, FolderList& folders);
    // Appends the direct subfolders of folders[index] (their order: the
    // directory search's).
    void AddSubfolders(std::size_t index);
    // The same with the subfolders already listed (os::FindSubfolders).
    void AddListedSubfolders(std::size_t index, const std::vector<os::DirEntry>& subfolders);
    std::size_t SubfolderCount() const { return m_count; }

private:
    struct Identity {
        uint64_t device = 0;
        uint64_t inode = 0;
        bool known = false;
        std::size_t parent = 0;  // index in folders; the base folder is its own parent
    };
    bool IsAncestor(std::size_t index, uint64_t device, uint64_t inode) const;

    FolderList& m_folders;
    std::vector<Identity> m_ids;
    std::size_t m_count = 0;
};

}  // namespace kelvane
