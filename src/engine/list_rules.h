#pragma once
// The rules a folder's list follows on every system: which names an include
// pattern takes, the order of the names, and the attribute word of an entry.
// The folders themselves are read by os::FolderReader; engine/folder_listing.h
// puts the two together.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "os/directory_search.h"
#include "os/folder_reader.h"
#include "text/wildcard.h"

namespace kelvane {

// Upper-case form of a name for case-insensitive comparisons (NTFS orders
// names by their upper-case form, so "_" sorts after the letters).
std::string FoldCase(std::string_view name);

// Directory-search wildcard (text/wildcard.h), letters regardless of case
// as the locale folds them.
bool WildcardMatch(std::string_view pattern, std::string_view name);

bool IsDotEntry(std::string_view name);

// The attribute word of an entry of that name (os/directory_search.h says
// what each bit means here) and the rest of its entry from status; name is
// left to the caller.
uint32_t AttributesOf(const os::EntryStatus& status, std::string_view name);
void FillEntry(const os::EntryStatus& status, std::string_view name, os::DirEntry& out);
// What "." and ".." of a folder that is no file-system root are known as
// without a query: folders, nothing more.
os::EntryStatus DotEntryStatus();

// Which names of a folder each include pattern takes.
struct PatternMatches {
    // Per pattern: it takes every name (indices then stays empty).
    std::vector<bool> all;
    // Per pattern: the names it takes, ascending.
    std::vector<std::vector<uint32_t>> indices;
    // Per name: some pattern takes it.
    std::vector<uint8_t> taken;
};

// The include patterns of a list, compiled once.
class IncludePatterns {
public:
    explicit IncludePatterns(const std::vector<std::string>& patterns);
    std::size_t Count() const { return m_wildcards.size(); }
    // No name can match (no pattern, or only empty ones).
    bool MatchNothing() const { return m_matchNothing; }

    // Matches every name against every pattern. Hears cancel every few
    // thousand matches and then fails as os::Cancelled().
    Result<void> Match(const os::FolderNames& names, PatternMatches& out,
                       const std::atomic<bool>* cancel = nullptr) const;

private:
    std::vector<text::Wildcard> m_wildcards;
    bool m_allMatchAll = true;
    bool m_matchNothing = true;
};

// How names sort: by their FoldCase form, then by their own bytes. The
// folded form is kept aside only for the names that are not ASCII.
class NameOrder {
public:
    template <class NameOf>
    NameOrder(std::size_t count, const NameOf& nameOf) {
        for (std::size_t k = 0; k < count; ++k) AddKey(k, nameOf(k));
    }

    // Sorts indices (of the names given) into their order.
    template <class NameOf>
    void Sort(std::span<uint32_t> indices, const NameOf& nameOf) const {
        std::vector<Ranked> ranked(indices.size());
        for (std::size_t i = 0; i < indices.size(); ++i)
            ranked[i] = {KeyPrefix(Key(indices[i], nameOf)), indices[i]};
        std::sort(ranked.begin(), ranked.end(), [&](const Ranked& a, const Ranked& b) {
            if (a.prefix != b.prefix) return a.prefix < b.prefix;
            if (const int c = CompareKeys(Key(a.k, nameOf), Key(b.k, nameOf))) return c < 0;
            return nameOf(a.k) < nameOf(b.k);
        });
        for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = ranked[i].k;
    }

private:
    // The bytes one name sorts by: an ASCII name to be upper-cased on the
    // way, or a folded form as it is.
    struct KeyText {
        std::string_view bytes;
        bool upperCase;
    };
    struct SortKey {
        static constexpr uint32_t kAsIs = UINT32_MAX;
        uint32_t foldedOffset = 0;
        uint32_t foldedLength = kAsIs;
    };
    // Sorted by the key's first eight bytes as one number first: most
    // comparisons of a large folder end there, without reading the names.
    struct Ranked {
        uint64_t prefix;
        uint32_t k;
    };

    void AddKey(std::size_t k, std::string_view name);
    template <class NameOf>
    KeyText Key(uint32_t k, const NameOf& nameOf) const {
        if (k >= m_keys.size() || m_keys[k].foldedLength == SortKey::kAsIs)
            return {nameOf(k), true};
        return {std::string_view(m_folded).substr(m_keys[k].foldedOffset, m_keys[k].foldedLength),
                false};
    }
    static int CompareKeys(KeyText a, KeyText b);
    static uint64_t KeyPrefix(KeyText key);

    std::vector<SortKey> m_keys;  // none while every name is ASCII
    std::string m_folded;         // the folded names of the keys that need one
};

}  // namespace kelvane
