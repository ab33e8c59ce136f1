#pragma once
// The file-format readers opened on a file: the heads read documents by
// path, the readers themselves only see bytes.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/result.h"
#include "formats/document_properties.h"
#include "formats/shell_link.h"
#include "os/walk_base.h"

namespace kelvane {

// Every reader takes tree: the calling worker's hold on the walk's top, so
// that the file is opened beneath it (a link that leads out of the tree is
// as unreadable); null for a file outside any walk, opened by its path.

// The shortcut at path; fails also for directories and unreadable paths.
Result<formats::ShellLink> ReadShellLinkFile(const std::string& path, os::WalkBase* tree = nullptr);

// The version block of the program at path; fails also for directories and
// unreadable paths.
Result<std::vector<uint8_t>> ReadVersionBlockFile(const std::string& path,
                                                  os::WalkBase* tree = nullptr);

// The properties of the Office document at path (see ReadDocumentProperties);
// the reading stops when cancel (may be null) is set.
Result<formats::DocumentProperties> GetDocumentProperties(
    const std::string& path,
    const formats::DocumentRequest& request = formats::DocumentRequest::All(),
    const std::atomic<bool>* cancel = nullptr, os::WalkBase* tree = nullptr);

}  // namespace kelvane
