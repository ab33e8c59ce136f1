/*
 * Opens a path as a byte source and hands the bytes to the matching format reader, so a caller
 * gets either the error of the opening or whatever the reader returns.
 */
#include "heads/format_files.h"

#include "formats/pe_version.h"
#include "os/code_page_decoder.h"
#include "os/file_byte_source.h"

namespace kelvane {

Result<formats::ShellLink> ReadShellLinkFile(const std::string& path, os::WalkBase* tree) {
    auto file = os::FileByteSource::Open(path, tree);
    if (!file) return file.error();
    return formats::ReadShellLink(*file.value(), os::SystemCodePageDecoder());
}

Result<std::vector<uint8_t>> ReadVersionBlockFile(const std::string& path, os::WalkBase* tree) {
    auto file = os::FileByteSource::Open(path, tree);
    if (!file) return file.error();
    return formats::ReadVersionBlock(*file.value());
}

Result<formats::DocumentProperties> GetDocumentProperties(const std::string& path,
                                                          const formats::DocumentRequest& request,
                                                          const std::atomic<bool>* cancel,
                                                          os::WalkBase* tree) {
    auto source = os::FileByteSource::Open(path, tree);
    if (!source) return source.error();
    // cancel travels on as a pointer and is not read here, so a flag that another thread sets
    // while the reading runs can still reach the reader.
    return formats::ReadDocumentProperties(
        *source.value(), formats::ReaderContext{os::SystemCodePageDecoder(), cancel}, request);
}

}  // namespace kelvane
