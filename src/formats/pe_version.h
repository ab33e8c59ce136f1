#pragma once
// The version resource (VS_VERSIONINFO) of PE files, PE32 and PE32+ of any
// machine type, read straight from the file: headers, section table,
// resource directory and the version block itself, nothing else. Queries
// answer sub-block paths the way the Windows version-information service
// does.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_source.h"
#include "core/result.h"

namespace kelvane::formats {

// Largest version block we keep: the root's 16-bit length cannot describe
// more.
constexpr std::size_t kMaxVersionBlock = 0x10000;

// The whole RT_VERSION resource of the PE image in source. Fails when the
// bytes are not a PE image or it has no version resource.
Result<std::vector<uint8_t>> ReadVersionBlock(ByteSource& source);

// What a sub-block query finds: the value's bytes (clamped to the block) and
// the length the service reports (characters for text values, bytes for
// binary ones).
struct VersionValue {
    std::span<const uint8_t> bytes;
    uint32_t length = 0;
    bool isText = false;
};

// Sub-block query: "\" is the root value (the fixed record), "\A\B" walks
// the children whose keys match A, then B (letters regardless of case).
std::optional<VersionValue> QueryVersionValue(std::span<const uint8_t> block,
                                              std::string_view subBlock);

// A string value such as "\StringFileInfo\041104B0\CompanyName", as UTF-8,
// of the reported length and up to its first NUL.
std::optional<std::string> QueryVersionString(std::span<const uint8_t> block,
                                              std::string_view subBlock);

// The entries of "\VarFileInfo\Translation" (low 16 bits language, high 16
// bits code page); nullopt when the query fails, an empty list when it
// succeeds with length 0.
std::optional<std::vector<uint32_t>> QueryTranslations(std::span<const uint8_t> block);

// VS_FIXEDFILEINFO, the first 52 bytes of the root value.
constexpr std::size_t kFixedFileInfoSize = 52;
struct FixedFileInfo {
    uint32_t signature = 0;
    uint32_t strucVersion = 0;
    uint32_t fileVersionMS = 0;
    uint32_t fileVersionLS = 0;
    uint32_t productVersionMS = 0;
    uint32_t productVersionLS = 0;
    uint32_t fileFlagsMask = 0;
    uint32_t fileFlags = 0;
    uint32_t fileOS = 0;
    uint32_t fileType = 0;
    uint32_t fileSubtype = 0;
    uint32_t fileDateMS = 0;
    uint32_t fileDateLS = 0;
};
// nullopt when "\" fails or its value is shorter than the record.
std::optional<FixedFileInfo> QueryFixedFileInfo(std::span<const uint8_t> block);

}  // namespace kelvane::formats
