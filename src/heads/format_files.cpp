#include "heads/format_files.h"

#include "formats/pe_version.h"
#include "os/file_byte_source.h"

namespace kelvane::platform {

Result<ShellLink> ReadShellLinkFile(const std::string& path) {
    auto file = FileByteSource::Open(path);
    if (!file) return file.error();
    return ReadShellLink(*file.value());
}

Result<std::vector<uint8_t>> ReadVersionBlockFile(const std::string& path) {
    auto file = FileByteSource::Open(path);
    if (!file) return file.error();
    return ReadVersionBlock(*file.value());
}

Result<DocumentProperties> GetDocumentProperties(const std::string& path,
                                                 const DocumentRequest& request) {
    auto source = FileByteSource::Open(path);
    if (!source) return source.error();
    return ReadDocumentProperties(*source.value(), request);
}

}  // namespace kelvane::platform
