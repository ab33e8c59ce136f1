#pragma once
// Checksums remembered between runs (the RememberChecksums setting): a file
// whose identity (os/file_identity.h) is exactly the one it had when it was
// hashed gets its checksums back without being read. The memory is an SQLite
// database in the user's cache folder, shared by runs at once (WAL), written
// in transactions of many files (batches that follow one another share one).
//
// Nothing here fails a run: a cache that cannot be opened, is damaged or is
// busy is noted once (TakeProblem) and then left alone; a damaged one is
// started anew. A remembered value is only ever a checksum computed from the
// file's bytes: rows are checked on the way back, and one that does not
// check out counts as not remembered.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "checksum/checksum_set.h"
#include "core/result.h"
#include "os/file_identity.h"

namespace kelvane {

// One file's checksums as computed from its bytes (nullopt: not computed),
// and a moment (Now) before its bytes began to be read.
struct RememberedFile {
    os::FileIdentity identity;
    ChecksumTexts texts;
    int64_t readFromNs = 0;
};

class ChecksumMemory {
public:
    // $XDG_CACHE_HOME/kelvane/checksums.sqlite (~/.cache/... when unset).
    static std::string DefaultPath();

    // The memory at path (its folder made, 0700, when missing). clock: the
    // moment in nanoseconds since 1970 (empty: the wall clock), which decides
    // what is too fresh to remember and what has not been seen for long.
    // Never fails: a memory that cannot be used remembers nothing and
    // recalls nothing.
    explicit ChecksumMemory(const std::string& path, std::function<int64_t()> clock = {});
    ~ChecksumMemory();  // drops what is too old or too much, once a day
    ChecksumMemory(const ChecksumMemory&) = delete;
    ChecksumMemory& operator=(const ChecksumMemory&) = delete;

    // out[i] gets every checksum remembered for files[i] when that file is
    // remembered with exactly that identity; its other fields stay as they
    // are. Any thread.
    void Recall(std::span<const os::FileIdentity> files, std::span<ChecksumTexts> out);

    // Remembers the files (replacing what was remembered of the same device
    // and inode), all in one transaction, the texts as given; a file
    // modified or changed later than 2 s before its readFromNs (the same
    // clock tick as the hash, maybe, so that a later write might keep every
    // time stamp) is not remembered. Any thread.
    void Remember(std::span<const RememberedFile> files);

    // The memory's clock, nanoseconds since 1970. Any thread.
    int64_t Now() const { return m_clock(); }

    // The first problem met, as a message, once ("" when none, or told).
    std::string TakeProblem();

    // Forgets every remembered checksum. Fails with the reason when the
    // memory could not be emptied; a memory that does not exist is empty.
    static Result<void> Forget(const std::string& path);

    // What a memory keeps at most: entries not seen for this many days go,
    // and beyond this many entries the ones seen longest ago.
    static constexpr int kKeepDays = 90;
    static constexpr int64_t kMaxEntries = 5'000'000;
    // A file modified or changed less than this long before it was hashed
    // is never remembered.
    static constexpr int64_t kFreshNs = int64_t(2) * 1'000'000'000;

    // The database behind (one source holds its calls).
    class Store;

private:
    std::function<int64_t()> m_clock;
    std::unique_ptr<Store> m_store;
};

}  // namespace kelvane
