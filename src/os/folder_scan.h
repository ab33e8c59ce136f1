#pragma once
// Reading whole directories for the folder totals: every entry, hidden ones
// included, with what the totals need, following symbolic links.
#include <cstdint>
#include <string>
#include <vector>

#include "core/result.h"
#include "os/descriptor.h"
#include "os/walk_base.h"

namespace kelvane::os {

struct ScanEntry {
    std::string name;
    bool isDirectory = false;  // after following a symbolic link
    bool isLink = false;       // the name itself is a symbolic link
    uint64_t size = 0;         // 0 for directories; a dangling link's own size
    uint64_t device = 0;
    uint64_t inode = 0;
};

class FolderScan {
public:
    FolderScan() = default;

    // tree (when given): the calling thread's hold on the walk's top; the
    // folder is then reached beneath it through no link (WalkBase::OpenFolder).
    static Result<FolderScan> Open(const std::string& path, WalkBase* tree = nullptr);
    // A subfolder, opened relative to this one while it is open (no path
    // length limit), else by its full path.
    Result<FolderScan> OpenChild(const std::string& name, const std::string& fullPath) const;

    uint64_t Device() const { return m_device; }
    uint64_t Inode() const { return m_inode; }

    // Every entry but "." and "..", in the order the file system gives.
    // False when the listing fails part way.
    bool ReadAll(std::vector<ScanEntry>& out);
    // Gives up the descriptor (children are then opened by full path).
    void Close() { m_folder.Close(); }

private:
    static Result<FolderScan> FromDescriptor(Result<Descriptor> opened, std::string path);
    Descriptor m_folder;
    WalkBase* m_tree = nullptr;  // null: no walk, links lead anywhere
    std::string m_path;          // for the parts of a large folder and where its links lead
    uint64_t m_device = 0;
    uint64_t m_inode = 0;
};

}  // namespace kelvane::os
