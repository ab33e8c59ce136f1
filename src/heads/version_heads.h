#pragma once
// Version resource heads: fifteen strings of a file's version resource, the
// name of its language, and three fixed fields in words.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/read_shortage.h"
#include "core/result.h"
#include "formats/pe_version.h"
#include "heads/head_context.h"

namespace kelvane {

// The heads of the version resource besides its strings.
enum class VersionHead { Language, FileFlags, FileOs, FileType };
// The fields of the fixed record that have a head.
enum class FixedVersionField { Flags, Os, Type };

// The string named key of the entry's version resource.
std::string VersionStringValue(const char* key, const EntryContext& ctx);
std::string VersionHeadValue(VersionHead head, const EntryContext& ctx);
// Gives the version block of a path (the PE reader; tests count its calls).
using VersionBlockReader = std::function<Result<std::vector<uint8_t>>(const std::string& path)>;

// The one-entry cache of the version heads: the version block of the last
// path asked, so that a row's heads read the file once whatever their order.
// Paths compare exactly. One per worker and run (RowCaches).
class VersionCache {
public:
    VersionCache() = default;  // reads the program files
    explicit VersionCache(VersionBlockReader reader);
    // The worker's hold on the walk's top, beneath which the program files
    // are opened (null: by their paths).
    void SetTree(os::WalkBase* tree) { m_tree = tree; }
    // A read that failed for want of descriptors or memory (the row then
    // fails the run).
    ReadShortage shortage;

    std::string GetVersionString(const std::string& path, std::string_view key);
    std::string GetVersionLanguage(const std::string& path);
    std::string GetFixedVersionInfo(const std::string& path, FixedVersionField field);

private:
    void Load(const std::string& path);

    VersionBlockReader m_reader;  // none: the program files
    os::WalkBase* m_tree = nullptr;
    bool m_valid = false;
    std::string m_path;
    std::string m_translation;  // "041104B0", or empty
    bool m_hasVersion = false;
    std::vector<uint8_t> m_block;
    std::optional<formats::FixedFileInfo> m_fixed;
};

// The words of the fixed fields.
std::string FileFlagsText(uint32_t flags, uint32_t mask);
std::string FileOsText(uint32_t os);
std::string FileTypeText(uint32_t type, uint32_t subtype);

}  // namespace kelvane
