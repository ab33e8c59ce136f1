#pragma once
// Version resource heads: fifteen strings of a file's version resource, the
// name of its language, and three fixed fields in words.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "heads/head_context.h"

namespace kelvane {

// selector 0: the string named key; 1: the language; 2..4: fixed fields 0..2
// (flags, OS, type).
std::string VersionHeadValue(int selector, const char* key, const EntryContext& ctx);
// Empties the version-string cache of every worker thread (start of a run).
void ClearVersionCache();

// Gives the version block of a path (the PE reader; tests count its calls).
using VersionBlockReader = std::function<Result<std::vector<uint8_t>>(const std::string& path)>;

// The two one-entry caches of the version heads. The string cache (strings
// and language) is emptied per run; the fixed cache keeps the last fixed
// record for the life of the cache. Paths compare exactly. A row whose
// string and fixed heads ask for the same path reads the file once.
class VersionCache {
public:
    explicit VersionCache(VersionBlockReader reader);

    std::string GetVersionString(const std::string& path, std::string_view key);
    std::string GetVersionLanguage(const std::string& path);
    // kind 0 flags, 1 operating system, 2 file type; any other kind empty.
    std::string GetFixedVersionInfo(const std::string& path, int kind);

    void ClearStrings();

private:
    void LoadStrings(const std::string& path);
    void LoadStrings(const std::string& path, Result<std::vector<uint8_t>> block);

    VersionBlockReader m_reader;

    bool m_stringsValid = false;
    std::string m_stringPath;
    std::string m_translation;  // "041104B0", or empty
    bool m_hasVersion = false;
    std::vector<uint8_t> m_block;

    bool m_fixedValid = false;
    std::string m_fixedPath;
    bool m_hasFixed = false;
    uint32_t m_flagsMask = 0, m_flags = 0, m_os = 0, m_type = 0, m_subtype = 0;
};

// The words of the fixed fields.
std::string FileFlagsText(uint32_t flags, uint32_t mask);
std::string FileOsText(uint32_t os);
std::string FileTypeText(uint32_t type, uint32_t subtype);

// The rules on the calling thread's caches.
std::string GetVersionString(const std::string& path, std::string_view key);
std::string GetVersionLanguage(const std::string& path);
std::string GetFixedVersionInfo(const std::string& path, int kind);

}  // namespace kelvane
