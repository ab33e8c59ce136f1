/*
 * Lists one folder's entries with their kind, size and identity, and opens its subfolders for
 * further scans. Open and OpenChild both build the scan through FromDescriptor, then hand the tree
 * on so that deeper scans stay tied to the same walk. ReadAll takes the names first, queries their
 * metadata next, and joins the two by position.
 */
#include "os/folder_scan.h"

#include <numeric>
#include <utility>

#include "os/folder_reader.h"

namespace kelvane::os {

Result<FolderScan> FolderScan::FromDescriptor(Result<Descriptor> opened, std::string path) {
    if (!opened) return opened.error();
    // The folder's device and inode come from the open descriptor, so they belong to the folder
    // really opened, even if the path is renamed meanwhile.
    auto st = opened->Status();
    if (!st) return st.error();
    FolderScan scan;
    scan.m_folder = std::move(opened.value());
    scan.m_device = st->device;
    scan.m_inode = st->inode;
    scan.m_path = std::move(path);
    return scan;
}

Result<FolderScan> FolderScan::Open(const std::string& path, WalkBase* tree) {
    auto scan = FromDescriptor(tree ? tree->OpenFolder(path) : Descriptor::OpenFolder(path), path);
    if (scan) scan->m_tree = tree;
    return scan;
}

Result<FolderScan> FolderScan::OpenChild(const std::string& name,
                                         const std::string& fullPath) const {
    // Without an open folder to start from, the child is reached by its full path instead.
    if (!m_folder.IsOpen()) return Open(fullPath, m_tree);
    // A subfolder is opened through no link (OpenSubfolder), as the walk's.
    auto child = FromDescriptor(m_folder.OpenSubfolder(name), fullPath);
    if (child) child->m_tree = m_tree;
    return child;
}

// Returns false with out empty on failure, as entries are added only after the whole query has
// succeeded.
bool FolderScan::ReadAll(std::vector<ScanEntry>& out) {
    out.clear();
    if (!m_folder.IsOpen()) return false;
    // The reader borrows our descriptor; it stays open for the children.
    FolderReader reader(m_folder, m_path, m_tree);
    FolderNames names;
    if (!reader.ReadNames(names)) return false;
    std::vector<uint32_t> which;
    which.reserve(names.Count());
    // The sink gets a position in which, not in names: with ".", "..", "a", "b" listed in that
    // order, which holds 2, 3 and k = 0 is "a".
    for (std::size_t i = 0; i < names.Count(); ++i)
        if (!names.IsDotEntry(i)) which.push_back(uint32_t(i));
    std::vector<ScanEntry> found(which.size());
    // Its bits share bytes, so the sink must not run on several threads; Query is given no
    // parallel runner below and stays on this one.
    std::vector<bool> present(which.size());
    QueryOptions options;
    options.failsOnResource = [](std::size_t) { return false; };  // left uncounted
    const auto sink = [&](std::size_t k, const EntryStatus& status) {
        ScanEntry& e = found[k];
        e.isDirectory = status.IsDirectory();
        e.isLink = status.isSymlink;
        // A dangling link counts with its own size, as its row shows it.
        e.size = e.isDirectory ? 0 : status.size;
        // For a link that leads nowhere, device and inode keep the values a new ScanEntry has.
        if (!status.linkLeadsNowhere) e.device = status.device, e.inode = status.inode;
        present[k] = true;
    };
    if (!reader.Query(names, which, options, sink)) return false;
    for (std::size_t k = 0; k < which.size(); ++k) {
        if (!present[k]) continue;  // gone since the listing
        found[k].name = names.Name(which[k]);
        out.push_back(std::move(found[k]));
    }
    return true;
}

}  // namespace kelvane::os
