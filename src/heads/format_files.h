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

namespace kelvane {

// The shortcut at path; fails also for directories and unreadable paths.
Result<formats::ShellLink> ReadShellLinkFile(const std::string& path);

// The version block of the program at path; fails also for directories and
// unreadable paths.
Result<std::vector<uint8_t>> ReadVersionBlockFile(const std::string& path);

// The properties of the Office document at path (see ReadDocumentProperties);
// the reading stops when cancel (may be null) is set.
Result<formats::DocumentProperties> GetDocumentProperties(
    const std::string& path,
    const formats::DocumentRequest& request = formats::DocumentRequest::All(),
    const std::atomic<bool>* cancel = nullptr);

}  // namespace kelvane
