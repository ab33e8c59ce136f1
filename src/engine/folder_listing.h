#pragma once
// A folder's listing: the folder is read once (os::FolderReader), its names
// are split by include pattern (engine/list_rules.h), the metadata of each
// entry some pattern takes is queried once, and the entries come out pattern
// by pattern, each pattern's sorted among themselves. The same read serves
// a caller that reads every entry anyway (ReadFolderWhole, then
// ListIncluded) and one that lists at once (ListFolder).
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/parallel_parts.h"
#include "core/result.h"
#include "engine/list_rules.h"
#include "os/directory_search.h"
#include "os/entry_list.h"
#include "os/folder_reader.h"
#include "os/walk_base.h"

namespace kelvane {

// Whether a listing keeps an entry (given as the listing will hold it). It
// may be called from several threads at once.
using EntryFilter = std::function<bool(const os::DirEntry&)>;

// How a listing reaches its folder and who runs its work.
struct ListingPlace {
    ListingPlace(os::FolderPlace at = {}, std::string topFolder = {}, ParallelParts runParts = {},
                 const std::atomic<bool>* cancelFlag = nullptr)
        : place(at), top(std::move(topFolder)), parallel(std::move(runParts)), cancel(cancelFlag) {}

    os::FolderPlace place;
    // The walk's top folder, from which the parts of a large folder's
    // queries open it again (empty: the folder itself).
    std::string top;
    // Runs the queries of a large folder past its first 4,096 entries
    // (empty: on the caller's thread).
    ParallelParts parallel;
    const std::atomic<bool>* cancel = nullptr;  // heard while reading, matching, querying
    // Told of each entry a pattern takes whose metadata the system would not
    // give (os::QueryOptions::notQueried), by its name; from the querying
    // threads (empty: not told).
    std::function<void(std::string_view name, const Error& error)> notQueried;
    // The entries listed keep the identity of each regular file
    // (os::DirEntry::identity), for a run that remembers checksums.
    bool keepIdentities = false;
};

// A folder read once: every name, and the entries of those queried.
struct FolderRead {
    static constexpr uint32_t kNone = UINT32_MAX;
    os::FolderNames names;
    os::EntryList entries;          // the names queried, in the order they were read
    std::vector<uint32_t> entryOf;  // per name: its place in entries, or kNone; none: the same
    std::vector<uint8_t> found;     // per entry: its metadata is there (not gone)
    // "." and ".." are the same folder: they are left out of the list.
    bool isRoot = false;

    uint32_t EntryOf(std::size_t name) const {
        return entryOf.empty() ? uint32_t(name) : entryOf[name];
    }
};

// (a) Reads folder whole: every name and every entry's metadata.
Result<void> ReadFolderWhole(const std::string& folder, const ListingPlace& where, FolderRead& out);

// (b) Appends to out the entries of read that the patterns take and keep
// keeps, pattern by pattern, each pattern's sorted by name; an entry two
// patterns take comes twice; "." and ".." when a pattern takes them (but
// not at a file system's root). read's entries may be used up.
Result<void> ListIncluded(FolderRead& read, const IncludePatterns& patterns,
                          const EntryFilter& keep, os::EntryList& out,
                          const std::atomic<bool>* cancel = nullptr);

// (a) and (b) at once, querying only the names some pattern takes. Fails
// with the error of a folder that cannot be opened or read to its end, or
// of an entry whose metadata the system could not give for want of memory
// or by an I/O error (out is then left as it was), or as os::Cancelled().
Result<void> ListFolder(const std::string& folder, const IncludePatterns& patterns,
                        const EntryFilter& keep, os::EntryList& out,
                        const ListingPlace& where = {});

// A subfolder as a counting scan read it whole: its names and the metadata
// of every entry but "." and "..", so that the listing need not read it
// again.
struct KeptRead {
    os::FolderNames names;
    std::vector<os::EntryStatus> statuses;  // the entries but the dots, in name order
    std::vector<uint8_t> found;             // per status: the entry was there
};

// The reads a counting scan keeps for the listing, by folder index, up to a
// budget of bytes: first come, first kept (the scan's level order is the
// listing's), none dropped for another; a folder past the budget is read
// again by the listing. Each read is taken once, by the task that lists it.
//
// A read is kept packed in blocks the reads share: per entry its name and
// its zero byte (twice under a locale whose code page is not UTF-8), a byte
// of type and flags, and each number of its metadata as the difference from
// the entry before it in as few bytes as it needs (most entries of a folder
// share their owner, device and mode, and their times lie close): some 15
// to 25 bytes beside the name, at most kKeptBytesPerEntry; per folder some
// 10 bytes and its index slot. A block goes back once every read in it is
// taken.
class ScanReads {
public:
    explicit ScanReads(std::size_t budgetBytes);
    ~ScanReads();
    ScanReads(const ScanReads&) = delete;
    ScanReads& operator=(const ScanReads&) = delete;

    // Keeps read as folder k's; false (read left as it was) past the budget.
    bool Keep(std::size_t k, KeptRead& read);
    // Folder k's read, given away (none: read it again).
    std::optional<KeptRead> Take(std::size_t k);
    // The bytes kept so far (taken ones included), with the index's share.
    std::size_t BytesKept() const;
    // What keeping read costs here, packed (its index slot aside).
    std::size_t PackedBytes(const KeptRead& read);

    // The index's bytes for one folder; it grows by kIndexPartBytes.
    static constexpr std::size_t kBytesPerFolder = sizeof(uint64_t);
    static constexpr std::size_t kIndexPart = 4096;
    static constexpr std::size_t kIndexPartBytes = kIndexPart * kBytesPerFolder;

private:
    struct Block;
    // Sets what the first entry of each read is packed against, once.
    void SetStart(const KeptRead& read);

    std::atomic<bool> m_startSet{false};
    std::array<uint64_t, 10> m_start{};  // set once, before a read with an entry is packed
    mutable std::mutex m_mutex;
    std::size_t m_current = SIZE_MAX;  // the block being filled
    // By folder index, in parts of kIndexPart: where its read is (block,
    // offset), 0: none.
    std::vector<std::unique_ptr<uint64_t[]>> m_index;
    std::vector<std::unique_ptr<Block>> m_blocks;
    const std::size_t m_budget;
    std::size_t m_used = 0;
};
// The most a kept entry costs beside its name: the type and flags, and ten
// numbers of up to ten bytes each.
inline constexpr std::size_t kKeptBytesPerEntry = 2 + 2 + 10 * 10;

// The same listing as ListFolder out of a read the scan kept for a
// subfolder (read is used up): as the scan saw the folder, even if it has
// changed since.
Result<void> ListKept(KeptRead& read, const IncludePatterns& patterns, const EntryFilter& keep,
                      os::EntryList& out, const ListingPlace& where = {});

// The folders in folderPath (symbolic links to folders, "." and ".." left
// out), sorted as a listing sorts, with their device and inode: out is
// cleared first. Only names that may be folders are queried, so plain files
// and links cost nothing beyond reading the directory.
Result<void> FindSubfolders(const std::string& folderPath, std::vector<os::DirEntry>& out,
                            const os::FolderPlace& place = {});

// The same, also counting every entry of the folder into counts (cleared
// first). An entry that is no folder and whose metadata cannot be had is no
// failure: it is left uncounted.
// Given keep, the read is also handed to it (whole: no entry passed over
// for want of memory or by an I/O error).
Result<void> FindSubfolders(const std::string& folderPath, std::vector<os::DirEntry>& out,
                            os::FolderCounts& counts, const os::FolderPlace& place = {},
                            const std::function<void(KeptRead&)>& keep = {});

}  // namespace kelvane
