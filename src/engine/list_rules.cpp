#include "engine/list_rules.h"

#include "core/ascii.h"
#include "os/locale_text.h"
#include "text/utf8_text.h"

namespace kelvane {
namespace {

// name's FoldCase form as code points, into out.
void FoldInto(std::string_view name, std::u32string& out) {
    if (text::IsAscii(name)) {
        out.resize(name.size());
        for (std::size_t i = 0; i < name.size(); ++i) out[i] = char32_t(AsciiToUpper(name[i]));
        return;
    }
    text::Utf8ToUtf32(os::ToUpperText(name), out);
}

// How often matching looks at the cancel flag.
constexpr std::size_t kMatchesPerCancelCheck = 4096;

}  // namespace

std::string FoldCase(std::string_view name) {
    return text::IsAscii(name) ? AsciiToUpper(name) : os::ToUpperText(name);
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
    const text::Wildcard wildcard(FoldCase(pattern));
    if (wildcard.MatchesAll() || wildcard.MatchesNothing()) return wildcard.MatchesAll();
    std::u32string folded;
    FoldInto(name, folded);
    return wildcard.Matches(folded);
}

bool IsDotEntry(std::string_view name) { return name == "." || name == ".."; }

// FIXME: FAT and NTFS volumes keep real DOS attributes; until the system
// gives them, every volume gets what the mode and the name give.
uint32_t AttributesOf(const os::EntryStatus& status, std::string_view name) {
    if (status.attributes != 0) return status.attributes;
    uint32_t attrs = 0;
    switch (status.kind) {
        case os::EntryKind::Directory:
            attrs |= os::kAttrDirectory;
            break;
        case os::EntryKind::Special:
            attrs |= os::kAttrSystem;
            break;
        case os::EntryKind::File:
            attrs |= os::kAttrArchive;  // as NTFS shows freshly written files
            break;
    }
    if (!status.ownerCanWrite) attrs |= os::kAttrReadOnly;
    if (status.compressed) attrs |= os::kAttrCompressed;
    if (status.encrypted) attrs |= os::kAttrEncrypted;
    if (status.isSymlink) attrs |= os::kAttrReparsePoint;  // as Windows marks its links
    if (!name.empty() && name[0] == '.' && !IsDotEntry(name)) attrs |= os::kAttrHidden;
    return attrs;
}

void FillEntry(const os::EntryStatus& status, std::string_view name, os::DirEntry& out) {
    out.creationTime = status.creationTime;
    out.lastAccessTime = status.lastAccessTime;
    out.lastWriteTime = status.lastWriteTime;
    // A directory has no size, as the Windows search reports it.
    const uint64_t size = status.IsDirectory() ? 0 : status.size;
    out.sizeHigh = uint32_t(size >> 32);
    out.sizeLow = uint32_t(size);
    out.device = status.device;
    out.inode = status.inode;
    out.allocatedBytes = status.allocatedBytes;
    out.attributes = AttributesOf(status, name);
    out.mode = status.mode;
    out.uid = status.uid;
    out.gid = status.gid;
    out.isSymlink = status.isSymlink;
    out.holdsNoFolders = status.holdsNoFolders;
}

os::EntryStatus DotEntryStatus() {
    os::EntryStatus status;
    status.kind = os::EntryKind::Directory;
    status.mode = os::kDirectoryMode;
    return status;
}

IncludePatterns::IncludePatterns(const std::vector<std::string>& patterns) {
    m_wildcards.reserve(patterns.size());
    for (const std::string& pattern : patterns) {
        m_wildcards.emplace_back(FoldCase(pattern));
        m_allMatchAll = m_allMatchAll && m_wildcards.back().MatchesAll();
        m_matchNothing = m_matchNothing && m_wildcards.back().MatchesNothing();
    }
}

Result<void> IncludePatterns::Match(const os::FolderNames& names, PatternMatches& out,
                                    const std::atomic<bool>* cancel) const {
    const std::size_t count = names.Count();
    out.all.assign(m_wildcards.size(), false);
    out.indices.assign(m_wildcards.size(), {});
    out.taken.assign(count, 0);
    bool anyAll = false;
    for (std::size_t p = 0; p < m_wildcards.size(); ++p) {
        out.all[p] = m_wildcards[p].MatchesAll();
        anyAll = anyAll || out.all[p];
    }
    if (anyAll) std::fill(out.taken.begin(), out.taken.end(), 1);
    if (m_allMatchAll) return {};
    std::u32string folded;  // each name in turn, folded once for every pattern
    std::size_t matches = 0;
    for (std::size_t i = 0; i < count; ++i) {
        FoldInto(names.Name(i), folded);
        for (std::size_t p = 0; p < m_wildcards.size(); ++p) {
            if (out.all[p]) continue;
            if (++matches % kMatchesPerCancelCheck == 0 && cancel && cancel->load())
                return os::Cancelled();
            if (!m_wildcards[p].Matches(folded)) continue;
            out.indices[p].push_back(uint32_t(i));
            out.taken[i] = 1;
        }
    }
    return {};
}

void NameOrder::AddKey(std::size_t k, std::string_view name) {
    if (!text::IsAscii(name)) {
        if (m_keys.size() < k) m_keys.resize(k);
        const std::string f = FoldCase(name);
        m_keys.push_back({uint32_t(m_folded.size()), uint32_t(f.size())});
        m_folded += f;
    } else if (!m_keys.empty()) {
        m_keys.emplace_back();
    }
}

// a against b (<0, 0, >0), as FoldCase(a) against FoldCase(b).
int NameOrder::CompareKeys(KeyText a, KeyText b) {
    const std::size_t n = std::min(a.bytes.size(), b.bytes.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char ca = a.upperCase ? AsciiToUpper(a.bytes[i]) : a.bytes[i];
        const char cb = b.upperCase ? AsciiToUpper(b.bytes[i]) : b.bytes[i];
        if (ca != cb) return uint8_t(ca) < uint8_t(cb) ? -1 : 1;
    }
    return a.bytes.size() == b.bytes.size() ? 0 : a.bytes.size() < b.bytes.size() ? -1 : 1;
}

// The first eight bytes of a key as CompareKeys sees them, big-endian, a
// shorter key padded with zeros: no name holds a zero byte, so keys whose
// numbers differ compare as their numbers do.
uint64_t NameOrder::KeyPrefix(KeyText key) {
    uint64_t prefix = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        uint8_t c = 0;
        if (i < key.bytes.size())
            c = uint8_t(key.upperCase ? AsciiToUpper(key.bytes[i]) : key.bytes[i]);
        prefix = prefix << 8 | c;
    }
    return prefix;
}

}  // namespace kelvane
