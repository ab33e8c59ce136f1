#pragma once
// The value of a head for a file on disk through the catalog's dispatch, as
// the row builder gives it: the entry is named and typed from the path.
#include <filesystem>
#include <string>
#include <vector>

#include "heads/head_catalog.h"
#include "heads/row_caches.h"

namespace kelvane::test {

struct FileRow {
    os::DirEntry entry;
    RunValues run;
    ChecksumTexts checksums{};
    std::vector<std::string> officeHeads;
    OfficeRowState office;
    RowCaches caches;

    std::string Value(const std::string& head, const std::string& path) {
        const std::filesystem::path p(path);
        const std::string folder = p.parent_path().string() + "/";
        entry.name = p.filename().string();
        entry.attributes = std::filesystem::is_directory(p) ? os::kAttrDirectory : os::kAttrArchive;
        EntryContext ctx{entry, folder, path, run, checksums, officeHeads, office, caches};
        return EvaluateHead(ResolveHead(head), head, ctx);
    }
};

}  // namespace kelvane::test
