#pragma once
// The run's checksum calculators: one per distinct checksum head. A file is
// read once, in blocks, and every selected checksum is fed from each block.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "checksum/files_being_read.h"
#include "checksum/multi_digest.h"
#include "core/result.h"
#include "os/directory_search.h"
#include "os/executor.h"
#include "os/walk_base.h"

namespace kelvane {

enum class ChecksumKind { CRC16 = 0, CRC32, MD2, MD4, MD5, SHA, SHA256 };
inline constexpr std::size_t kChecksumKinds = 7;

// The digest a kind runs as in lanes (multi_digest.h); nothing for the CRCs
// and SHA-256, which have no lane kernel.
constexpr std::optional<checksum::DigestAlgorithm> LaneAlgorithm(ChecksumKind kind) {
    switch (kind) {
        case ChecksumKind::MD2:
            return checksum::DigestAlgorithm::MD2;
        case ChecksumKind::MD4:
            return checksum::DigestAlgorithm::MD4;
        case ChecksumKind::MD5:
            return checksum::DigestAlgorithm::MD5;
        case ChecksumKind::SHA:
            return checksum::DigestAlgorithm::SHA1;
        default:
            return std::nullopt;
    }
}

// The processor time of a 64-byte block of one file through the kind's one
// stream, in seconds, timed on this processor at first use.
double BlockCost(ChecksumKind kind);

// The checksum texts of one row; nullopt when the run has no calculator of
// that kind or the file could not be read (the field is then empty).
using ChecksumTexts = std::array<std::optional<std::string>, kChecksumKinds>;

// The read block of one worker, allocated at its first file and kept for the
// run, so memory stays at one block per worker whatever the file sizes; and
// the room where a batch reads small files whole (ChecksumBatch), allocated
// at its first batch.
class ChecksumBuffer {
public:
    static constexpr std::size_t kFilesSize = std::size_t(4) << 20;

    static constexpr std::size_t kGroupSize = std::size_t(4) << 20;

    uint8_t* Block();
    uint8_t* Files();  // kFilesSize bytes
    // The blocks of a group of large files read side by side
    // (ChecksumSet::ComputeFiles), allocated at the worker's first group.
    uint8_t* Group();  // kGroupSize bytes

    // How many threads the worker's next group of large files may keep busy
    // (ChecksumSet::ComputeFiles); 0 as many as help. The pipeline sets it
    // by how many groups run at once.
    unsigned groupThreads = 0;
    // Whose idle threads a large file, or a group of them, may take besides
    // the worker's own (null: none).
    os::Executor* executor = nullptr;

    // Called now and then while a file is read, on the reading thread: set
    // where the thread that waits for the rows reads them itself, so that
    // its window stays responsive meanwhile. Empty: nothing.
    std::function<void()> whileReading;

    // The worker's hold on the walk's top: files are opened beneath it (a
    // link that leads out of the tree is an unreadable file). Null: by their
    // paths.
    os::WalkBase* tree = nullptr;

private:
    std::unique_ptr<uint8_t[]> m_block;
    std::unique_ptr<uint8_t[]> m_files;
    std::unique_ptr<uint8_t[]> m_group;
};

// One file of a group read side by side.
struct GroupFile {
    const std::string* path;
    const os::DirEntry* entry;
    ChecksumTexts* out;
};

class ChecksumSet {
public:
    // Adds the calculator of a kind; a second add of the same kind is ignored.
    // Returns false when the calculator cannot be created.
    bool Add(ChecksumKind kind);
    bool Has(ChecksumKind kind) const { return m_present[std::size_t(kind)]; }
    bool Empty() const;
    // A copy with only the kinds of this set that kinds marks; it shares the
    // abort flag and the count of bytes read with this set.
    ChecksumSet Only(const std::array<bool, kChecksumKinds>& kinds) const {
        ChecksumSet out = *this;
        for (std::size_t k = 0; k < kChecksumKinds; ++k)
            out.m_present[k] = m_present[k] && kinds[k];
        return out;
    }

    // Checksums of the file at path (entry as the search reported it).
    // Directories and special files are not opened; an unreadable file gives
    // nullopt for every kind. Fails only when the machine ran short
    // (descriptors, memory: SystemCause::Resource), which says nothing of
    // the file, so no field may be left empty for it. buffer is the calling
    // worker's.
    Result<void> ComputeFile(const std::string& path, const os::DirEntry& entry, ChecksumTexts& out,
                             ChecksumBuffer& buffer) const;
    // The same with a block of its own (one file, a test).
    Result<void> ComputeFile(const std::string& path, const os::DirEntry& entry,
                             ChecksumTexts& out) const {
        ChecksumBuffer buffer;
        return ComputeFile(path, entry, out, buffer);
    }

    // Files that share a group, at most kMaxGroup: *files[i].out gets what
    // ComputeFile gives for files[i], byte for byte. A block of every file is
    // read in turn; MD2, MD4, MD5 and SHA-1 run across the files in lane
    // streams (multi_digest.h), the CRCs and SHA-256 file by file. threads: how many
    // threads the group keeps busy, the caller's included (1: all on the
    // caller's; 0: one per kind), at most as many as buffer.executor has
    // idle at the start; the kinds are shared among them by their cost, and
    // each block is read once, by whichever of them has time, for all of
    // them, so every kind sees the same bytes.
    // forced: the lane kernel of every digest (as ResolveLaneKernel);
    // nothing: the cheapest for the group's size. Out of descriptors, the
    // group shrinks to the files it could open, and the others follow once
    // those are closed; it fails as ComputeFile does when not even one can
    // be opened.
    static constexpr std::size_t kMaxGroup = 16;
    Result<void> ComputeFiles(std::span<const GroupFile> files, ChecksumBuffer& buffer,
                              unsigned threads = 0,
                              std::optional<checksum::LaneKernel> forced = std::nullopt) const;

    // The texts of the given kinds over bytes, the whole content of a file
    // already in memory; the other fields of out are left as they are. Each
    // kind must be one this set has.
    void ComputeBytes(std::span<const uint8_t> bytes, std::span<const ChecksumKind> kinds,
                      ChecksumTexts& out) const;

    // Makes files being read, and those still to come, stop at the next
    // block with empty fields: the run is ending (cancelled) and waits for
    // no large file. Any thread; shared by copies of this set.
    void Abort() const { m_abort->store(true); }
    bool Aborted() const { return *m_abort; }
    // Makes flag (set by a cancel; it outlives this set) the one Abort sets
    // and the reads hear, so that a read on any thread stops within a block
    // of the cancel, also where nobody waits to pass it on. For a set not
    // copied yet.
    void AbortWhen(std::atomic<bool>& flag) {
        m_abort = std::shared_ptr<std::atomic<bool>>(std::shared_ptr<void>(), &flag);
    }

    // The bytes read from files for the checksums so far (the progress line
    // shows them). Any thread; shared by copies of this set.
    uint64_t BytesRead() const { return m_bytesRead->load(std::memory_order_relaxed); }
    // Adds bytes read for this set elsewhere (the batch of small files).
    void CountRead(uint64_t bytes) const {
        m_bytesRead->fetch_add(bytes, std::memory_order_relaxed);
    }
    // The large files being read for this set now (the progress window
    // names the one a row waits for). Shared by copies of this set.
    const FilesBeingRead& Reading() const { return *m_reading; }

private:
    std::array<bool, kChecksumKinds> m_present{};
    std::shared_ptr<std::atomic<bool>> m_abort = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<uint64_t>> m_bytesRead = std::make_shared<std::atomic<uint64_t>>(0);
    std::shared_ptr<FilesBeingRead> m_reading = std::make_shared<FilesBeingRead>();
};

}  // namespace kelvane
