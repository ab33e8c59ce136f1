#pragma once
// Digests of many independent messages at once: each message runs in its own
// SIMD lane, so a worker's batch of small files costs about one pass of the
// longest message instead of one pass per file.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kelvane::checksum {

enum class DigestAlgorithm { MD2, MD4, MD5, SHA1 };

// How the lanes are computed. Scalar is nettle, one message at a time;
// Interleave is portable code running 4 messages side by side.
enum class LaneKernel { Scalar, Interleave, Avx2, Avx512 };

// 16 for MD2, MD4 and MD5; 20 for SHA-1.
constexpr std::size_t DigestSize(DigestAlgorithm algorithm) {
    return algorithm == DigestAlgorithm::SHA1 ? 20 : 16;
}

// "scalar", "interleave", "avx2", "avx512"; nothing for any other text.
std::optional<LaneKernel> ParseLaneKernel(std::string_view name);
std::string_view LaneKernelName(LaneKernel kernel);

// What a processor offers the kernels.
struct LaneFeatures {
    bool avx2 = false;
    bool avx512 = false;  // F, BW and VL: what the 32-bit kernels use
    bool vbmi = false;    // with avx512: the MD2 kernel
    bool sha = false;     // SHA-NI, which nettle's one-stream SHA-1 uses
};

// This processor's features, read once.
const LaneFeatures& ProcessorLaneFeatures();

// Whether the kernel runs on a processor with these features (by default this
// one). MD2 has no AVX2 kernel (no byte table lookup wide enough) and its
// AVX-512 one needs VBMI.
bool LaneKernelSupported(LaneKernel kernel, DigestAlgorithm algorithm,
                         const LaneFeatures& features);
bool LaneKernelSupported(LaneKernel kernel, DigestAlgorithm algorithm);

// The fastest kernel for the algorithm on a processor with these features
// (by default this one).
LaneKernel BestLaneKernel(DigestAlgorithm algorithm, const LaneFeatures& features);
LaneKernel BestLaneKernel(DigestAlgorithm algorithm);

// The kernel named by KELVANE_DIGEST_KERNEL, read at each call (a run reads
// it once); nothing when unset or not a kernel name.
std::optional<LaneKernel> LaneKernelFromEnvironment();

// The kernel that will really run: the requested one when supported, else the
// best one there is. Without a request, the environment's choice or the best.
LaneKernel ResolveLaneKernel(DigestAlgorithm algorithm,
                             std::optional<LaneKernel> requested = std::nullopt);

// Number of messages one call of the kernel hashes side by side.
std::size_t LaneCount(LaneKernel kernel, DigestAlgorithm algorithm);

// How the messages of one call are spread.
enum class LaneUse {
    // Every message in the kernel's lanes: what a forced kernel does.
    AllInLanes,
    // A message that would run nearly alone in the lanes (one large file
    // among small ones, too few messages to fill them) goes through nettle,
    // whose one stream is faster than one lane.
    Balanced,
};

// Writes the digest of messages[i] to digests[i * DigestSize(algorithm)].
// digests must hold messages.size() * DigestSize(algorithm) bytes. Messages
// may have any lengths; a lane that finishes takes the next message. The
// kernel is the environment's (all in its lanes) or else the best, balanced.
void DigestMessages(DigestAlgorithm algorithm, std::span<const std::span<const uint8_t>> messages,
                    std::span<uint8_t> digests);
// The same with the kernel given; an unsupported one is replaced as in
// ResolveLaneKernel. Tests force each kernel through this.
void DigestMessages(DigestAlgorithm algorithm, LaneKernel kernel,
                    std::span<const std::span<const uint8_t>> messages, std::span<uint8_t> digests,
                    LaneUse use = LaneUse::AllInLanes);

// What each way of hashing costs on a processor: the processor time of one
// kernel call over a block of each of its lanes, in units of one block
// through nettle's one stream (Scalar: 1; 0: no such kernel). Above 1, a
// message alone in the lanes is slower than through nettle.
struct LaneCosts {
    double call[4][4] = {};   // [DigestAlgorithm][LaneKernel]
    double halfCall[4] = {};  // AVX-512 at eight lanes (LaneStreams; not MD2)
};
// The least of a few timings of f, in seconds (the others met an interrupt
// or another thread): how the costs of hashing are timed.
double LeastTime(const std::function<void()>& f);

// This processor's, timed once at first use (a few milliseconds): the
// proportions differ too much between processors to be written down.
const LaneCosts& MeasuredLaneCosts();

// The kernel that hashes this many equally long streams side by side for the
// least processor time: nettle (Scalar) one stream after another, or a
// kernel's lanes (several register sets of them when there are more streams
// than lanes). Stream pieces of a few files read block by block use it.
LaneKernel StreamKernel(DigestAlgorithm algorithm, std::size_t streams,
                        const LaneFeatures& features, const LaneCosts& costs);
LaneKernel StreamKernel(DigestAlgorithm algorithm, std::size_t streams);
// The processor time of a block of every one of the streams through the
// kernel, in units of one block through nettle's one stream.
double StreamCost(DigestAlgorithm algorithm, LaneKernel kernel, std::size_t streams,
                  const LaneCosts& costs);
double StreamCost(DigestAlgorithm algorithm, LaneKernel kernel, std::size_t streams);

// Digests of several messages that arrive piece by piece (files
// read a block at a time), side by side in a kernel's lanes. Each Update
// takes the next piece of every stream; the lanes step through the pieces'
// whole blocks together, and a stream's own partial block waits for its next
// piece. A stream ends with its last piece and its digest is then ready.
class LaneStreams {
public:
    // kernel: as ResolveLaneKernel; Scalar runs each stream through nettle.
    // Balanced: once so few streams of a register set are left that a
    // kernel call costs more than their blocks through nettle (files of
    // unequal lengths, the longest running on alone), they go on through
    // nettle from where the lanes left them.
    LaneStreams(DigestAlgorithm algorithm, LaneKernel kernel, std::size_t streams,
                LaneUse use = LaneUse::AllInLanes);
    ~LaneStreams();
    LaneStreams(const LaneStreams&) = delete;
    LaneStreams& operator=(const LaneStreams&) = delete;

    std::size_t Streams() const { return m_streams; }
    LaneKernel Kernel() const { return m_kernel; }

    // pieces[i] is stream i's next piece (may be empty); last[i] != 0 ends
    // stream i after it. A stream that has ended takes no more bytes (its
    // piece must be empty). pieces and last hold Streams() entries.
    void Update(std::span<const std::span<const uint8_t>> pieces, std::span<const uint8_t> last);

    // DigestSize bytes; valid once the stream has ended.
    const uint8_t* Digest(std::size_t stream) const;

private:
    struct Set;
    DigestAlgorithm m_algorithm;
    LaneKernel m_kernel;
    std::size_t m_streams;
    bool m_half = false;  // AVX-512 at eight lanes
    std::vector<std::unique_ptr<Set>> m_sets;
};

// How many of messages of these lengths, longest first, are better hashed
// through nettle one after another than in the kernel's lanes with the
// rest: large messages among smaller ones, which would run on in nearly
// empty lanes at a lane's pace, or too few messages to make the lanes pay.
std::size_t LongestApart(std::span<const uint64_t> lengths, DigestAlgorithm algorithm,
                         LaneKernel kernel);

// One message through nettle: the reference the lanes are checked against.
void DigestOne(DigestAlgorithm algorithm, std::span<const uint8_t> message, uint8_t* digest);

}  // namespace kelvane::checksum
