/*
 * Turns a file's version resource into the text of its heads. The two head functions at the end
 * turn directories away and hand the path to the worker's VersionCache, whose getters each call
 * Load first and then answer from the block, translation and fixed record it left. The fixed
 * numbers become words through the free text functions, which keep no state. A missing resource,
 * string or record gives an empty text.
 */
#include "heads/version_heads.h"

#include <cstdio>
#include <utility>

#include "formats/pe_version.h"
#include "heads/format_files.h"
#include "heads/row_caches.h"
#include "text/language_names.h"

namespace kelvane {

VersionCache::VersionCache(VersionBlockReader reader) : m_reader(std::move(reader)) {}

// Makes the cached state belong to path, or returns at once when it already does. All fields of
// the former file are cleared before the read, so an early return cannot leave its values under
// the new path.
void VersionCache::Load(const std::string& path) {
    if (m_valid && path == m_path) return;
    // Set before the read, so a failed or empty result is remembered too and the row's other heads
    // don't open the file again.
    m_valid = true;
    m_path = path;
    m_translation.clear();
    m_hasVersion = false;
    m_block.clear();
    m_fixed.reset();
    // A reader given to the constructor takes the place of the file read, and m_tree is then not
    // used.
    auto block = m_reader ? m_reader(path) : ReadVersionBlockFile(path, m_tree);
    if (!block) shortage.Note(block.error());
    if (!block || block.value().empty()) return;
    m_hasVersion = true;
    m_block = std::move(block.value());
    auto translations = formats::QueryTranslations(m_block);
    if (translations && !translations->empty()) {
        // Only the first translation counts. Its low word is the language and goes first, the high
        // word follows: 0x04B00411 becomes "041104B0", eight digits and the terminator in text[9].
        const uint32_t t = translations->front();
        char text[9];
        std::snprintf(text, sizeof text, "%04X%04X", t & 0xFFFFu, t >> 16);
        m_translation = text;
    }
    m_fixed = formats::QueryFixedFileInfo(m_block);
}

std::string VersionCache::GetVersionString(const std::string& path, std::string_view key) {
    Load(path);
    if (!m_hasVersion) return {};
    std::string k(key);
    // A translation list of length 0 leaves the translation text empty; then
    // every head of the row, the loading one too, looks in the two fixed
    // tables, so the value does not depend on the order of the heads.
    if (!m_translation.empty()) {
        // The file's own table comes first; a key it lacks is still looked up in the fixed tables
        // below.
        if (auto v = formats::QueryVersionString(m_block,
                                                 "\\StringFileInfo\\" + m_translation + "\\" + k))
            return *v;
    }
    for (const char* table : {"040904E4", "04090000"}) {
        if (auto v = formats::QueryVersionString(
                m_block, std::string("\\StringFileInfo\\") + table + "\\" + k))
            return *v;
    }
    return {};
}

std::string VersionCache::GetVersionLanguage(const std::string& path) {
    Load(path);
    if (m_translation.empty()) return {};
    // m_translation is either empty or eight hex digits, so stoul cannot throw here; "041104B0"
    // gives 0x0411.
    const auto lang = static_cast<uint16_t>(std::stoul(m_translation.substr(0, 4), nullptr, 16));
    return text::LanguageName(lang);
}

std::string VersionCache::GetFixedVersionInfo(const std::string& path, FixedVersionField field) {
    Load(path);
    // A block can be present without a fixed record, so this tests m_fixed and not m_hasVersion.
    if (!m_fixed) return {};
    switch (field) {
        case FixedVersionField::Flags:
            return FileFlagsText(m_fixed->fileFlags, m_fixed->fileFlagsMask);
        case FixedVersionField::Os:
            return FileOsText(m_fixed->fileOS);
        case FixedVersionField::Type:
            return FileTypeText(m_fixed->fileType, m_fixed->fileSubtype);
    }
    return {};
}

std::string FileFlagsText(uint32_t flags, uint32_t mask) {
    // Bits outside the mask are dropped: flags 0x3 with mask 0x2 give "PRERELEASE" alone. If only
    // bits without a word remain, such as 0x40, the result is empty and not "UNKNOWN".
    const uint32_t f = flags & mask;
    if (f == 0) return "UNKNOWN";
    static constexpr std::pair<uint32_t, const char*> kWords[] = {
        {0x1, "DEBUG"},        {0x2, "PRERELEASE"},    {0x4, "PATCHED"},
        {0x8, "PRIVATEBUILD"}, {0x10, "INFOINFERRED"}, {0x20, "SPECIALBUILD"}};
    std::string out;
    for (const auto& [bit, word] : kWords) {
        if (!(f & bit)) continue;
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out;
}

std::string FileOsText(uint32_t os) {
    // The whole value must match; the halves are not decoded separately, so 0x40000 gives an empty
    // text.
    switch (os) {
        case 0:
            return "UNKNOWN";
        case 0x10001:
            return "DOS-WIN16";
        case 0x10004:
            return "DOS-WIN32";
        case 0x40004:
            return "NT-WIN32";
        case 0x20002:
            return "OS/216-PM16";
        case 0x30003:
            return "OS/232-PM32";
        default:
            return {};
    }
}

std::string FileTypeText(uint32_t type, uint32_t subtype) {
    switch (type) {
        case 1:
            return "application";
        case 2:
            return "DLL";
        case 3: {
            static constexpr const char* kDrivers[] = {
                "Unknown",         "printer driver",       "keyboard driver",
                "language driver", "display driver",       "mouse driver",
                "network driver",  "system driver",        "installable driver",
                "sound driver",    "communications driver"};
            // The subtype is the index, so the order of the table matters: 10 gives
            // "communications driver", 11 and above the plain "Driver".
            return subtype < std::size(kDrivers) ? kDrivers[subtype] : "Driver";
        }
        case 4:
            switch (subtype) {
                case 1:
                    return "Raster Font";
                case 2:
                    return "Vector Font";
                case 3:
                    return "TrueType Font";
                default:
                    return "Font";
            }
        case 5:
            return "Virtual Device";
        case 7:
            return "Static-Link Library";
        default:
            return "Unknown";  // 0, 6 and any other
    }
}

std::string VersionStringValue(const char* key, const EntryContext& ctx) {
    // A directory has no version resource; no need to open it.
    if (ctx.entry.IsDirectory()) return {};
    return ctx.caches.version.GetVersionString(std::string(ctx.fullPath), key);
}

std::string VersionHeadValue(VersionHead head, const EntryContext& ctx) {
    if (ctx.entry.IsDirectory()) return {};
    VersionCache& cache = ctx.caches.version;
    const std::string path(ctx.fullPath);
    switch (head) {
        case VersionHead::Language:
            return cache.GetVersionLanguage(path);
        case VersionHead::FileFlags:
            return cache.GetFixedVersionInfo(path, FixedVersionField::Flags);
        case VersionHead::FileOs:
            return cache.GetFixedVersionInfo(path, FixedVersionField::Os);
        case VersionHead::FileType:
            return cache.GetFixedVersionInfo(path, FixedVersionField::Type);
    }
    return {};
}

}  // namespace kelvane
