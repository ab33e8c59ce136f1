#pragma once
// A folder's entries held compactly: a folder of a million entries is listed
// whole before its rows are written, so each entry keeps only what the
// filters and the heads read, in one fixed-size record, and all names share
// one buffer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/directory_search.h"
#include "os/file_identity.h"

namespace kelvane::os {

class EntryList {
public:
    std::size_t Count() const { return m_records.size(); }
    bool Empty() const { return m_records.empty(); }
    // Forgets every entry and gives the memory back.
    void Clear();

    // Appends an entry. Its device and inode are not kept (nothing that
    // reads a listing needs them); its identity is, when it has one (from
    // then on, for every entry). Throws std::length_error for a name of
    // 64 KiB or more, or past some 4 GiB of names in one list.
    void Add(const DirEntry& entry);
    // Makes room for count entries in all, so that appending up to there
    // moves no record.
    void Reserve(std::size_t count) {
        m_records.reserve(count);
        if (m_keepIdentities) m_identities.reserve(count);
    }
    // Keeps the entries' identities (DirEntry::identity) from now on, at 48
    // bytes an entry more: only the lists of a run that remembers checksums
    // do, so that a folder of millions costs no more otherwise. Before
    // entries are set from several threads.
    void KeepIdentities();
    // Appends every entry of other, in its order (its identities too).
    void Append(const EntryList& other);
    // Appends other's entries order[0], order[1], ... (an entry may come
    // more than once).
    void AppendSelected(const EntryList& other, const std::vector<uint32_t>& order);
    // Appends an entry of that name (and 8.3 name, where there is one)
    // whose metadata comes later (SetMetadata).
    void AddName(std::string_view name, std::string_view shortName = {});
    // Entry i's metadata from entry (all but its name, device and inode).
    // Entries apart may be set from several threads at once.
    void SetMetadata(std::size_t i, const DirEntry& entry);

    std::string_view Name(std::size_t i) const {
        const Record& r = m_records[i];
        return {m_blocks[r.nameOffset >> 16].get() + (r.nameOffset & 0xFFFF), r.nameLength};
    }
    // Kept after the name in the same block.
    std::string_view ShortName(std::size_t i) const {
        const Record& r = m_records[i];
        return {m_blocks[r.nameOffset >> 16].get() + (r.nameOffset & 0xFFFF) + r.nameLength,
                r.shortNameLength};
    }
    uint32_t Attributes(std::size_t i) const { return m_records[i].attributes; }
    bool IsDirectory(std::size_t i) const { return (Attributes(i) & kAttrDirectory) != 0; }
    uint64_t Size(std::size_t i) const { return m_records[i].size; }
    // Entry i whole (device and inode 0, its identity when kept); out's name
    // keeps its buffer.
    void Get(std::size_t i, DirEntry& out) const;
    DirEntry At(std::size_t i) const;

    // Reorders the entries from first on: position first + k gets the entry
    // that was at first + order[k]; entries past first + keep go. order is
    // a permutation of 0 .. Count() - first - 1 and is used up.
    void Arrange(std::size_t first, std::vector<uint32_t>& order, std::size_t keep);

private:
    enum : uint8_t { kSymlink = 1 };
    struct Record {
        uint64_t creationTime;
        uint64_t lastAccessTime;
        uint64_t lastWriteTime;
        uint64_t size;
        uint64_t allocatedBytes;
        uint32_t mode;
        uint32_t uid;
        uint32_t gid;
        uint32_t nameOffset;
        uint32_t attributes;
        uint16_t nameLength;
        uint8_t flags;
        uint8_t shortNameLength;
    };
    static_assert(sizeof(Record) == 64, "one cache line an entry");

    // Where name and then shortName go: their block in the high 16 bits,
    // their place in the low.
    uint32_t StoreName(std::string_view name, std::string_view shortName);
    void AppendOne(const EntryList& other, std::size_t i);

    std::vector<Record> m_records;
    // By entry, while KeepIdentities holds (else empty).
    std::vector<std::optional<FileIdentity>> m_identities;
    bool m_keepIdentities = false;
    // The names back to back, in blocks that never move nor grow (so that a
    // folder's names are copied once, and no outgrown buffer is left behind):
    // from 256 bytes, each twice the last, up to 64 KiB.
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::size_t m_blockSize = 0;  // of the last block
    std::size_t m_blockUsed = 0;
};

}  // namespace kelvane::os
