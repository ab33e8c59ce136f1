#pragma once
// The one directory reader of the OS layer: a folder's names and the types
// the directory tells, then the metadata of the entries asked for, opened
// through the walk's top. What a list makes of them (matching, order, the
// dot entries, the attribute word) is portable and lives above (engine).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/parallel_parts.h"
#include "core/result.h"
#include "os/descriptor.h"
#include "os/walk_base.h"

namespace kelvane::os {

// What the directory tells of an entry's type before any query.
enum class NameType : uint8_t { Unknown, Directory, Link, Other };

struct EntryStatus;

// A folder's names in the order the file system gives, "." and ".."
// included, all in one buffer.
class FolderNames {
public:
    std::size_t Count() const { return m_types.size(); }
    // The name in UTF-8 (from the locale's code page under another locale).
    std::string_view Name(std::size_t i) const {
        return m_converted.empty() ? SystemName(i) : Slice(m_converted, m_convertedAt, i);
    }
    NameType Type(std::size_t i) const { return m_types[i]; }
    bool IsDotEntry(std::size_t i) const {
        const std::string_view n = SystemName(i);
        return n == "." || n == "..";
    }
    // The 8.3 name the system keeps beside a long one (Windows); empty
    // where there is none.
    std::string_view ShortName(std::size_t i) const {
        return m_shortAt.empty() ? std::string_view() : Slice(m_short, m_shortAt, i);
    }
    // The kernel's bytes, for the calls on the name.
    std::string_view SystemName(std::size_t i) const { return Slice(m_bytes, m_at, i); }
    const char* SystemCString(std::size_t i) const { return m_bytes.data() + m_at[i]; }
    // Forgets the names and gives the memory back.
    void Clear();

    // Whether the names were converted from the locale's code page (Name
    // and SystemName then differ).
    bool Converted() const { return !m_convertedAt.empty(); }
    // Appends a name as a read gave it, for names kept and given back whole;
    // converted: its UTF-8 form, for names that are Converted(); shortName:
    // its ShortName().
    void Append(std::string_view systemName, NameType type, std::string_view converted = {},
                std::string_view shortName = {});
    // Whether any name has a ShortName().
    bool HasShortNames() const { return !m_shortAt.empty(); }
    // Room for count names of bytes in all (each name's zero byte
    // included), and of convertedBytes in their converted forms.
    void Reserve(std::size_t count, std::size_t bytes, std::size_t convertedBytes = 0);

private:
    friend class FolderReader;
    // The 8.3 name of the name appended last (kept only once one has any).
    void AddShortName(std::string_view shortName);
    static std::string_view Slice(const std::string& bytes, const std::vector<uint32_t>& at,
                                  std::size_t i) {
        return std::string_view(bytes).substr(at[i], at[i + 1] - at[i] - 1);
    }

    std::string m_bytes;         // each name followed by a zero byte
    std::vector<uint32_t> m_at;  // where each name begins, and one past the last
    std::vector<NameType> m_types;
    std::string m_converted;  // the UTF-8 forms, when the locale's code page is another
    std::vector<uint32_t> m_convertedAt;
    std::string m_short;  // the 8.3 names, where the system's search gives them
    std::vector<uint32_t> m_shortAt;
    // What the system's search gave with each name, where it gives more than
    // names (Windows); empty otherwise.
    std::vector<EntryStatus> m_found;
};

// What an entry is, as far as the list's attribute word cares.
enum class EntryKind : uint8_t { File, Directory, Special /* device, FIFO, socket */ };

// The st_mode of a directory, for an entry known to be one by its name alone.
constexpr uint32_t kDirectoryMode = 0040000;

// The metadata of one entry: the target's for a symbolic link that leads
// somewhere the walk may go, the link's own otherwise. Times are 100 ns
// units since 1601-01-01 UTC (0 when unknown).
struct EntryStatus {
    uint64_t creationTime = 0;
    uint64_t lastAccessTime = 0;
    uint64_t lastWriteTime = 0;
    uint64_t size = 0;  // as the system gives it, also for a directory
    uint64_t allocatedBytes = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
    // The modification and change times to the nanosecond (0: not known),
    // for what tells a file's content unchanged (os/file_identity.h).
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;
    uint32_t mode = 0;  // st_mode
    uint32_t uid = 0;
    uint32_t gid = 0;
    EntryKind kind = EntryKind::File;
    bool isSymlink = false;         // the name itself is a symbolic link
    bool linkLeadsNowhere = false;  // a link whose own metadata these are
    bool ownerCanWrite = true;
    bool compressed = false;
    bool encrypted = false;
    // The system's own attribute word where it keeps one (Windows); 0: made
    // from the rest by the list rules.
    uint32_t attributes = 0;
    // Asked for (QueryOptions): a folder, met through no link, that holds
    // no folders as its link count tells where the file system counts them
    // so. False when not known.
    bool holdsNoFolders = false;

    bool IsDirectory() const { return kind == EntryKind::Directory; }
};

struct QueryOptions {
    bool askHoldsNoFolders = false;
    // Query every name (which is then not read: k is the name's index).
    bool everyName = false;
    // Pass over "." and ".." (known by their names alone).
    bool skipDotEntries = false;
    // Whether a query that fails for want of memory or by an I/O error fails
    // the whole query when it is entry which[k]'s (empty: always); else the
    // entry is passed over as one gone meanwhile.
    std::function<bool(std::size_t k)> failsOnResource;
    // Told of each entry which[k] passed over for another reason than being
    // gone (no search permission on the folder, for one), so that the run
    // can name it; from the querying threads (empty: not told).
    std::function<void(std::size_t k, const Error& error)> notQueried;
};

// One folder open for reading.
class FolderReader {
public:
    // The folder at path ("" is the current folder), through place.base
    // when given (with place.identity checked). top: the walk's top folder,
    // from which the parts of a large query open the folder again on their
    // own threads (empty: the folder itself).
    static Result<FolderReader> Open(const std::string& path, const FolderPlace& place = {},
                                     std::string top = {});
    // A folder held open by the caller, who keeps it open while this reads;
    // path: where the parts of a large query find it again; base (when
    // given): the walk it belongs to, whose tree its links may not leave.
    FolderReader(const Descriptor& folder, std::string path, WalkBase* base = nullptr);
    FolderReader(FolderReader&&) noexcept = default;
    FolderReader& operator=(FolderReader&&) noexcept = default;

    // Every name, "." and ".." included (out is cleared first). Fails with
    // the error of a read that broke off, or as cancelled (Cancelled()).
    Result<void> ReadNames(FolderNames& out, const std::atomic<bool>* cancel = nullptr);

    // Queries the entries names[which[k]]; sink(k, status) for each one
    // found (one gone meanwhile is passed over). Given parallel, the queries
    // after the first 4,096 run in parts through it, each part opening the
    // folder anew by its path (a part must not share this thread's
    // descriptors) and failing as gone when the folder it finds is another
    // one; sink is then called from several threads at once, never twice
    // for one k. Without, every query runs on this thread.
    using StatusSink = std::function<void(std::size_t k, const EntryStatus& status)>;
    Result<void> Query(const FolderNames& names, std::span<const uint32_t> which,
                       const QueryOptions& options, const StatusSink& sink,
                       const ParallelParts& parallel = {},
                       const std::atomic<bool>* cancel = nullptr);

    // Whether "." and ".." are the same folder: the root of a file system.
    bool IsFileSystemRoot() const;

private:
    FolderReader() = default;
    Result<FolderIdentity> Identity() const;

    Descriptor m_owned;
    int m_fd = -1;
    std::string m_path;
    std::string m_top;  // empty: no walk, links lead anywhere
    WalkBase* m_base = nullptr;
};

// The error of a read or query given up because the run was cancelled.
Error Cancelled();
bool IsCancelled(const Error& error);

}  // namespace kelvane::os
