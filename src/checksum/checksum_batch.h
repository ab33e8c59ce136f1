#pragma once
// The checksums of many files at once. Small files are read whole, one after
// another, and their digests computed side by side in SIMD lanes
// (multi_digest.h); larger ones block by block, several side by side
// (ChecksumSet::ComputeFiles), one thread per checksum over shared blocks.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "checksum/checksum_set.h"
#include "checksum/multi_digest.h"
#include "os/directory_search.h"
#include "os/file_identity.h"

namespace kelvane {

// One file of a batch.
struct BatchFile {
    std::string_view path;      // full path
    const os::DirEntry* entry;  // as the search reported it
};

class ChecksumBatch {
public:
    // kernel: the lane kernel of every digest; nothing: the one
    // KELVANE_DIGEST_KERNEL names (every message then in its lanes, to check
    // a kernel in a whole run) or else the fastest there is, read here once.
    // set must outlive the batch.
    explicit ChecksumBatch(const ChecksumSet& set,
                           std::optional<checksum::LaneKernel> kernel = std::nullopt);

    // Files from this size on are read block by block, several side by side.
    static constexpr uint64_t kLargeFile = uint64_t(1) << 20;

    // How a folder's large files (of these sizes) are shared among the run's
    // workers: the size from which a file is better hashed alone, through
    // nettle's one stream, than in lanes with the others (the largest among
    // much smaller ones); how many of the others one worker takes together
    // (as few groups of nearly equal size as fill the widest lane kernel of
    // the run; 1 when the run computes no digest in lanes), and how many
    // threads each such group keeps busy (ChecksumBuffer::groupThreads).
    struct LargeFileShare {
        uint64_t aloneFrom = UINT64_MAX;
        std::size_t together = 1;
        unsigned threads = 0;
    };
    LargeFileShare ShareLargeFiles(std::span<const uint64_t> sizes, unsigned workers) const;
    // How many large files one group fills the run's widest lane kernel with
    // (1: the run has no digest in lanes).
    std::size_t LaneFill() const;

    // out[i] = what set.ComputeFile gives for files[i], byte for byte, whatever
    // the kernel; fails as ComputeFile does, when the machine ran short. out
    // must hold files.size() texts. Any thread, several at once, each with
    // its own buffer. after (when given, files.size() long): for each small
    // file read whole, the identity of the file read, taken from it once
    // its bytes were in (nothing for the others).
    Result<void> Compute(std::span<const BatchFile> files, std::span<ChecksumTexts> out,
                         ChecksumBuffer& buffer,
                         std::span<std::optional<os::FileIdentity>> after = {}) const;

private:
    struct Group;
    // How many of the largest files (sizes largest first) are better hashed
    // alone: all of them when one would be left, none with a forced kernel.
    std::size_t Alone(std::span<const uint64_t> sizes) const;
    void Flush(Group& group, std::span<ChecksumTexts> out) const;

    Result<void> ComputeLarge(std::span<const BatchFile> files, std::span<const std::size_t> large,
                              std::span<ChecksumTexts> out, ChecksumBuffer& buffer) const;

    const ChecksumSet& m_set;
    std::optional<checksum::LaneKernel> m_forced;     // the lane kernel asked for
    std::array<checksum::LaneKernel, 4> m_kernels{};  // by DigestAlgorithm
    checksum::LaneUse m_use = checksum::LaneUse::Balanced;
};

}  // namespace kelvane
