/*
 * Computes MD2, MD4, MD5 and SHA-1 digests of many inputs at once, splitting the work between SIMD
 * lane kernels and nettle's one-stream code. KernelOps hides how the kernels differ, so one
 * scheduler, DriveLanes, serves both whole messages (DigestMessages) and data arriving in pieces
 * (LaneStreams). The kernel comes from the caller, an environment variable or the processor's
 * features, in that order. Timings taken once per process say when a long message, or the last few
 * live streams, are cheaper through nettle. For streams, Update is called until the last flags are
 * set, then Digest is read.
 */
#include "checksum/multi_digest.h"

#include <cpuid.h>
#include <nettle/md2.h>
#include <nettle/md4.h>
#include <nettle/md5.h>
#include <nettle/nettle-meta.h>
#include <nettle/sha1.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "checksum/digest_lanes.h"

namespace kelvane::checksum {
namespace {

bool HasShaExtensions() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return (b >> 29) & 1;  // leaf 7, EBX bit 29
}

// MD4 and MD5 start from the same four words. The fifth is filler that lets both tables share
// SHA-1's type; Start copies just the first units words, so it never reaches a lane.
constexpr std::array<uint32_t, 5> kMdInit = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0};
constexpr std::array<uint32_t, 5> kSha1Init = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476,
                                               0xc3d2e1f0};

// The state of a register set of lanes: five words of sixteen lanes, or
// MD2's 48 work bytes and 16 checksum bytes of 64 lanes.
constexpr std::size_t kStateWords = 64 * 64 / 4;
using LaneState = std::array<uint32_t, kStateWords>;

// A lane kernel as the one lane scheduler sees it: its width, its block and
// the layout of its state. Unit u of lane l is at u * lanes + l, a unit
// being a word (MD4, MD5, SHA-1) or a byte (MD2: x, then c).
struct KernelOps {
    std::size_t lanes = 1;
    std::size_t block = 64;
    std::size_t units = 4;
    std::size_t unitSize = 4;
    std::array<uint32_t, 5> init{};
    bool bigEndian = false;
    lanes::WordCompressFn word = nullptr;
    lanes::Md2CompressFn md2 = nullptr;

    bool Md2() const { return md2 != nullptr; }
    // The part of LaneState a kernel uses: SHA-1 at 16 lanes takes 5 * 4 * 16 = 320 bytes, while
    // MD2 at 64 lanes takes 64 * 1 * 64 = 4096, the whole array. A wider kernel would need
    // kStateWords raised.
    std::size_t StateBytes() const { return units * unitSize * lanes; }

    // Advances all lanes by n blocks, so blocks needs a readable pointer for each of them. MD2's
    // checksum rows begin right behind its 48 rows of work bytes, in the same array.
    void Compress(LaneState& state, const uint8_t* const* blocks, std::size_t n) const {
        if (md2) {
            uint8_t* x = reinterpret_cast<uint8_t*>(state.data());
            md2(x, x + 48 * lanes, blocks, n);
        } else {
            word(state.data(), blocks, n);
        }
    }
    // Resets lane l and touches no other, so a lane can take a new message while its neighbours
    // are in the middle of theirs.
    void Start(LaneState& state, std::size_t l) const {
        if (md2) {
            uint8_t* x = reinterpret_cast<uint8_t*>(state.data());
            for (std::size_t u = 0; u < units; ++u) x[u * lanes + l] = 0;
        } else {
            for (std::size_t u = 0; u < units; ++u) state[u * lanes + l] = init[u];
        }
    }
    // Lane l of from into to.
    void CopyLane(const LaneState& from, LaneState& to, std::size_t l) const {
        const uint8_t* src = reinterpret_cast<const uint8_t*>(from.data());
        uint8_t* dst = reinterpret_cast<uint8_t*>(to.data());
        for (std::size_t u = 0; u < units; ++u)
            std::memcpy(dst + (u * lanes + l) * unitSize, src + (u * lanes + l) * unitSize,
                        unitSize);
    }
    // The final blocks of a message of length bytes whose last rest bytes
    // (less than a block) are at bytes, written to tail (128 bytes): for
    // MD2 the padded block (its checksum block follows once that is mixed
    // in, ChecksumBlock); else the 0x80 mark, zeros and the length in bits.
    std::size_t PadTail(const uint8_t* bytes, std::size_t rest, uint64_t length,
                        uint8_t* tail) const {
        if (rest) std::memcpy(tail, bytes, rest);
        if (md2) {
            // Each padding byte holds the number of padding bytes: rest 13 adds three bytes of 3,
            // and rest 0 adds a full block of sixteen 16s.
            std::memset(tail + rest, int(16 - rest), 16 - rest);
            return 1;
        }
        // The mark and the 8 length bytes need 9 bytes after the data. With rest 55 they just fill
        // the block (55 + 1 + 8 = 64); with rest 56 the length moves to a second block.
        const std::size_t tailBlocks = rest < 56 ? 1 : 2;
        std::memset(tail + rest, 0, 128 - rest);
        tail[rest] = 0x80;
        const uint64_t bits = length * 8;
        uint8_t* at = tail + 64 * tailBlocks - 8;
        for (int i = 0; i < 8; ++i) at[i] = uint8_t(bits >> (bigEndian ? 56 - 8 * i : 8 * i));
        return tailBlocks;
    }
    // MD2: lane l's checksum, its last block.
    void ChecksumBlock(const LaneState& state, std::size_t l, uint8_t* out) const {
        const uint8_t* c = reinterpret_cast<const uint8_t*>(state.data()) + 48 * lanes;
        for (std::size_t k = 0; k < 16; ++k) out[k] = c[k * lanes + l];
    }
    // MD2's digest is the first 16 work bytes as they stand. The others write their words out in
    // the algorithm's byte order, 16 bytes for four words and 20 for SHA-1's five, so out must
    // have that much room.
    void Digest(const LaneState& state, std::size_t l, uint8_t* out) const {
        if (md2) {
            const uint8_t* x = reinterpret_cast<const uint8_t*>(state.data());
            for (std::size_t k = 0; k < 16; ++k) out[k] = x[k * lanes + l];
            return;
        }
        const std::size_t words = units;
        for (std::size_t w = 0; w < words; ++w) {
            const uint32_t v = state[w * lanes + l];
            for (int i = 0; i < 4; ++i)
                out[4 * w + i] = uint8_t(v >> (bigEndian ? 24 - 8 * i : 8 * i));
        }
    }
};

// A kernel's ops (not Scalar); half: the AVX-512 kernel at eight lanes
// (MD4, MD5, SHA-1).
KernelOps KernelOpsOf(DigestAlgorithm algorithm, LaneKernel kernel, bool half = false) {
    // Scalar must not get here: the column below would choose an AVX-512 function while LaneCount
    // reports one lane. MD2 ignores half, and any kernel but Avx512 gives it the portable one.
    KernelOps ops;
    if (algorithm == DigestAlgorithm::MD2) {
        const bool vbmi = kernel == LaneKernel::Avx512;
        ops.lanes = vbmi ? lanes::kMd2VbmiLanes : lanes::kMd2PortableLanes;
        ops.md2 = vbmi ? lanes::Md2Vbmi : lanes::Md2Portable;
        ops.block = 16;
        ops.units = 64;
        ops.unitSize = 1;
        return ops;
    }
    static constexpr lanes::WordCompressFn kCompress[3][3] = {
        // Interleave, Avx2, Avx512
        {lanes::Md4Portable, lanes::Md4Avx2, lanes::Md4Avx512},
        {lanes::Md5Portable, lanes::Md5Avx2, lanes::Md5Avx512},
        {lanes::Sha1Portable, lanes::Sha1Avx2, lanes::Sha1Avx512},
    };
    static constexpr lanes::WordCompressFn kHalf[3] = {lanes::Md4Avx512Half, lanes::Md5Avx512Half,
                                                       lanes::Sha1Avx512Half};
    const int row = algorithm == DigestAlgorithm::MD4   ? 0
                    : algorithm == DigestAlgorithm::MD5 ? 1
                                                        : 2;
    const int column = kernel == LaneKernel::Interleave ? 0 : kernel == LaneKernel::Avx2 ? 1 : 2;
    const bool sha1 = algorithm == DigestAlgorithm::SHA1;
    ops.units = sha1 ? 5 : 4;
    ops.init = sha1 ? kSha1Init : kMdInit;
    ops.bigEndian = sha1;
    if (half && kernel == LaneKernel::Avx512) {
        ops.lanes = lanes::kAvx512HalfLanes;
        ops.word = kHalf[row];
    } else {
        ops.lanes = LaneCount(kernel, algorithm);
        ops.word = kCompress[row][column];
    }
    return ops;
}

// What a lane reads next: up to four runs of whole blocks.
struct LaneWork {
    const uint8_t* run[4] = {};
    std::size_t blocks[4] = {};
    int at = 0, runs = 0;

    bool Busy() const { return at < runs; }
    // An empty run is dropped, because Busy and DriveLanes rely on the current run having blocks
    // left. There is no bounds check: the callers add at most three runs (filled-up head, whole
    // blocks, tail) before the lane drains.
    void Add(const uint8_t* p, std::size_t n) {
        if (!n) return;
        run[runs] = p;
        blocks[runs++] = n;
    }
};

// The one lane scheduler: calls the kernel while any lane has work, each
// call over as many blocks as the shortest run left. A lane with no work
// repeats a busy lane's blocks (its state is then not what it was, and
// never read). drained(l) hears that lane l's runs are done: it may give the
// lane more (the next message, MD2's checksum block) or leave it idle.
template <class Drained>
void DriveLanes(const KernelOps& ops, LaneState& state, std::span<LaneWork> work,
                Drained&& drained) {
    const uint8_t* blocks[lanes::kMd2VbmiLanes];
    for (;;) {
        // With 5, 3 and 9 blocks left in three lanes, the call covers 3. That leaves 2, 0 and 6,
        // and the emptied lane can be refilled before the next call instead of waiting for the
        // longest.
        std::size_t run = SIZE_MAX;
        const uint8_t* spare = nullptr;
        for (const LaneWork& w : work)
            if (w.Busy()) {
                run = std::min(run, w.blocks[w.at]);
                if (!spare) spare = w.run[w.at];
            }
        if (!spare) return;
        // The kernel reads run blocks from all ops.lanes pointers, including lanes beyond the work
        // span. The spare run is long enough, since run is the minimum over the busy lanes.
        for (std::size_t l = 0; l < ops.lanes; ++l)
            blocks[l] = l < work.size() && work[l].Busy() ? work[l].run[work[l].at] : spare;
        ops.Compress(state, blocks, run);
        for (std::size_t l = 0; l < work.size(); ++l) {
            LaneWork& w = work[l];
            if (!w.Busy()) continue;
            w.run[w.at] += ops.block * run;
            w.blocks[w.at] -= run;
            if (w.blocks[w.at] || ++w.at < w.runs) continue;
            // Cleared before the callback, so that what drained adds starts again at the first
            // slot.
            w = LaneWork{};
            drained(l);
        }
    }
}

// Longest first: the lanes then run out of work at nearly the same time
// instead of one long message finishing alone in an otherwise idle register.
std::vector<std::size_t> LongestFirst(std::span<const std::span<const uint8_t>> messages) {
    std::vector<std::size_t> order(messages.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return messages[a].size() > messages[b].size();
    });
    return order;
}

// Runs the whole messages named by order (longest first) through the lanes;
// a lane that finishes takes the next message. Each lane reads its
// message's whole blocks from the caller's memory, then its tail.
void RunLanes(const KernelOps& ops, std::span<const std::span<const uint8_t>> messages,
              std::span<const std::size_t> order, uint8_t* out, std::size_t digestSize) {
    // One per lane, allocated up front so that bytes stays in place while the kernels read padding
    // straight from it. MD2 uses the first 16 bytes for its padded block and the next 16 for the
    // checksum block.
    struct Tail {
        std::size_t message = 0;
        bool checksummed = false;  // MD2: the checksum block is in
        alignas(64) uint8_t bytes[128];
    };
    alignas(64) LaneState state{};
    std::vector<LaneWork> work(ops.lanes);
    std::vector<Tail> tails(ops.lanes);
    std::size_t next = 0;
    // Gives lane l the next message, or leaves it idle when none is left. An empty message has no
    // whole blocks, but PadTail still yields one, so a started lane always has work and will
    // drain.
    auto start = [&](std::size_t l) {
        if (next == order.size()) return;
        Tail& tail = tails[l];
        tail.message = order[next++];
        tail.checksummed = false;
        const std::span<const uint8_t> msg = messages[tail.message];
        const std::size_t rest = msg.size() % ops.block;
        ops.Start(state, l);
        work[l].Add(msg.data(), msg.size() / ops.block);
        work[l].Add(tail.bytes,
                    ops.PadTail(msg.data() + msg.size() - rest, rest, msg.size(), tail.bytes));
    };
    for (std::size_t l = 0; l < ops.lanes; ++l) start(l);
    DriveLanes(ops, state, work, [&](std::size_t l) {
        Tail& tail = tails[l];
        // An MD2 lane drains twice per message. After the padded block its checksum is final, so
        // it is copied out of the state and fed back as one more block; the digest is taken the
        // second time.
        if (ops.Md2() && !tail.checksummed) {
            tail.checksummed = true;
            ops.ChecksumBlock(state, l, tail.bytes + 16);
            work[l].Add(tail.bytes + 16, 1);
            return;
        }
        // Placed by the message's own index, so the digests come out in the caller's order
        // whatever order the lanes finish in. The digest must be read before start resets the
        // lane.
        ops.Digest(state, l, out + tail.message * digestSize);
        start(l);
    });
}

std::size_t ForNettle(std::span<const std::span<const uint8_t>> messages,
                      std::span<const std::size_t> order, DigestAlgorithm algorithm,
                      LaneKernel kernel) {
    // Lists the lengths in longest-first order, which LongestApart expects.
    std::vector<uint64_t> lengths(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) lengths[i] = messages[order[i]].size();
    return LongestApart(lengths, algorithm, kernel);
}

const nettle_hash& NettleHash(DigestAlgorithm algorithm) {
    static const nettle_hash* const kHashes[] = {&nettle_md2, &nettle_md4, &nettle_md5,
                                                 &nettle_sha1};
    return *kHashes[std::size_t(algorithm)];
}

union NettleContext {
    md2_ctx md2;
    md4_ctx md4;
    md5_ctx md5;
    sha1_ctx sha1;
};

}  // namespace

std::optional<LaneKernel> ParseLaneKernel(std::string_view name) {
    if (name == "scalar") return LaneKernel::Scalar;
    if (name == "interleave") return LaneKernel::Interleave;
    if (name == "avx2") return LaneKernel::Avx2;
    if (name == "avx512") return LaneKernel::Avx512;
    return std::nullopt;
}

std::string_view LaneKernelName(LaneKernel kernel) {
    switch (kernel) {
        case LaneKernel::Scalar:
            return "scalar";
        case LaneKernel::Interleave:
            return "interleave";
        case LaneKernel::Avx2:
            return "avx2";
        case LaneKernel::Avx512:
            return "avx512";
    }
    return "?";
}

const LaneFeatures& ProcessorLaneFeatures() {
    static const LaneFeatures features = [] {
        LaneFeatures f;
        __builtin_cpu_init();
        f.avx2 = __builtin_cpu_supports("avx2");
        // The sixteen-lane kernels are compiled for all three extensions, so a processor lacking
        // one of them counts as having no AVX-512. MD2's byte permutes need VBMI on top.
        f.avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                   __builtin_cpu_supports("avx512vl");
        f.vbmi = f.avx512 && __builtin_cpu_supports("avx512vbmi");
        f.sha = HasShaExtensions();
        return f;
    }();
    return features;
}

bool LaneKernelSupported(LaneKernel kernel, DigestAlgorithm algorithm,
                         const LaneFeatures& features) {
    switch (kernel) {
        case LaneKernel::Scalar:
        case LaneKernel::Interleave:
            return true;
        case LaneKernel::Avx2:
            return algorithm != DigestAlgorithm::MD2 && features.avx2;
        case LaneKernel::Avx512:
            return algorithm == DigestAlgorithm::MD2 ? features.vbmi : features.avx512;
    }
    return false;
}

bool LaneKernelSupported(LaneKernel kernel, DigestAlgorithm algorithm) {
    return LaneKernelSupported(kernel, algorithm, ProcessorLaneFeatures());
}

LaneKernel BestLaneKernel(DigestAlgorithm algorithm, const LaneFeatures& features) {
    // One SHA-NI stream (about 1.7 GB/s) outruns four portable lanes; eight
    // AVX2 lanes outrun it.
    if (algorithm == DigestAlgorithm::SHA1 && features.sha && !features.avx2)
        return LaneKernel::Scalar;
    for (LaneKernel kernel : {LaneKernel::Avx512, LaneKernel::Avx2, LaneKernel::Interleave})
        if (LaneKernelSupported(kernel, algorithm, features)) return kernel;
    return LaneKernel::Scalar;
}

LaneKernel BestLaneKernel(DigestAlgorithm algorithm) {
    return BestLaneKernel(algorithm, ProcessorLaneFeatures());
}

std::optional<LaneKernel> LaneKernelFromEnvironment() {
    const char* value = std::getenv("KELVANE_DIGEST_KERNEL");
    if (!value) return std::nullopt;
    return ParseLaneKernel(value);
}

LaneKernel ResolveLaneKernel(DigestAlgorithm algorithm, std::optional<LaneKernel> requested) {
    // The environment is asked just when the caller names no kernel. A kernel that the processor
    // or the algorithm can't use is replaced by the best one without an error, so callers must go
    // on with the returned value.
    if (!requested) requested = LaneKernelFromEnvironment();
    if (requested && LaneKernelSupported(*requested, algorithm)) return *requested;
    return BestLaneKernel(algorithm);
}

std::size_t LaneCount(LaneKernel kernel, DigestAlgorithm algorithm) {
    const bool md2 = algorithm == DigestAlgorithm::MD2;
    switch (kernel) {
        case LaneKernel::Scalar:
            return 1;
        case LaneKernel::Interleave:
            return md2 ? lanes::kMd2PortableLanes : lanes::kPortableLanes;
        case LaneKernel::Avx2:
            return lanes::kAvx2Lanes;
        case LaneKernel::Avx512:
            return md2 ? lanes::kMd2VbmiLanes : lanes::kAvx512Lanes;
    }
    return 1;
}

void DigestMessages(DigestAlgorithm algorithm, std::span<const std::span<const uint8_t>> messages,
                    std::span<uint8_t> digests) {
    // A recognised name in the environment also turns balancing off: the messages then all go
    // through the chosen kernel's lanes, or all through nettle for scalar.
    const std::optional<LaneKernel> forced = LaneKernelFromEnvironment();
    DigestMessages(algorithm, ResolveLaneKernel(algorithm, forced), messages, digests,
                   forced ? LaneUse::AllInLanes : LaneUse::Balanced);
}

void DigestMessages(DigestAlgorithm algorithm, LaneKernel kernel,
                    std::span<const std::span<const uint8_t>> messages, std::span<uint8_t> digests,
                    LaneUse use) {
    const std::size_t size = DigestSize(algorithm);
    if (digests.size() < messages.size() * size)
        throw std::invalid_argument("DigestMessages: digest buffer too small");
    if (messages.empty()) return;
    kernel = ResolveLaneKernel(algorithm, kernel);
    const std::vector<std::size_t> order = LongestFirst(messages);
    // How many of the longest messages go through nettle one at a time: all of them for Scalar,
    // the weighed number when balancing, otherwise none. The rest of order is still sorted when it
    // reaches the lanes.
    const std::size_t apart = kernel == LaneKernel::Scalar ? order.size()
                              : use == LaneUse::Balanced
                                  ? ForNettle(messages, order, algorithm, kernel)
                                  : 0;
    for (std::size_t i = 0; i < apart; ++i)
        DigestOne(algorithm, messages[order[i]], digests.data() + order[i] * size);
    const std::span<const std::size_t> inLanes = std::span(order).subspan(apart);
    if (inLanes.empty()) return;

    RunLanes(KernelOpsOf(algorithm, kernel), messages, inLanes, digests.data(), size);
}

std::size_t LongestApart(std::span<const uint64_t> lengths, DigestAlgorithm algorithm,
                         LaneKernel kernel) {
    // lengths must run from longest to shortest, since the answer is a prefix and cost(k) stands
    // for the longest message left.
    kernel = ResolveLaneKernel(algorithm, kernel);
    if (kernel == LaneKernel::Scalar) return lengths.size();
    // In lane-times: the lanes take about max(longest, total / lanes); a
    // message through nettle its length / (what a kernel call costs against
    // nettle's one stream). Every count apart is weighed, not only while
    // each one more pays: two large messages may pay apart together where
    // the first alone does not.
    const double speedup = MeasuredLaneCosts().call[std::size_t(algorithm)][std::size_t(kernel)];
    const double lanes = double(LaneCount(kernel, algorithm));
    const uint64_t block = algorithm == DigestAlgorithm::MD2 ? 16 : 64;
    auto cost = [&](std::size_t i) { return double(lengths[i] / block + 1); };  // padding too
    double total = 0;
    for (std::size_t i = 0; i < lengths.size(); ++i) total += cost(i);
    std::size_t best = 0;
    double bestTime = 0, apart = 0;
    // Example with 16 lanes and a speedup of 4, for one message costing 1000 blocks and 99 costing
    // 10. At k = 0 the long one holds the lanes for 1000. At k = 1 the time is 1000 / 4 + max(10,
    // 990 / 16), about 312. At k = 2 it is about 314, so one message goes apart. The last k tries
    // nettle for everything.
    for (std::size_t k = 0; k <= lengths.size(); ++k) {
        const double longest = k < lengths.size() ? cost(k) : 0;
        const double time = apart / speedup + std::max(longest, (total - apart) / lanes);
        if (k == 0 || time < bestTime) {
            best = k;
            bestTime = time;
        }
        if (k < lengths.size()) apart += cost(k);
    }
    return best;
}

void DigestOne(DigestAlgorithm algorithm, std::span<const uint8_t> message, uint8_t* digest) {
    const nettle_hash& hash = NettleHash(algorithm);
    NettleContext context;
    hash.init(&context);
    hash.update(&context, message.size(), message.data());
    hash.digest(&context, hash.digest_size, digest);
}

}  // namespace kelvane::checksum

namespace kelvane::checksum {

double LeastTime(const std::function<void()>& f) {
    double least = 1e9;
    for (int rep = 0; rep < 5; ++rep) {
        const auto from = std::chrono::steady_clock::now();
        f();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - from;
        least = std::min(least, took.count());
    }
    return least;
}

namespace {

LaneCosts MeasureLaneCosts() {
    // Enough blocks that a timing is tens of microseconds, few enough that
    // the whole takes milliseconds once a run; the data stays in the cache.
    constexpr std::size_t kWordBlocks = 128;  // of 64 bytes
    constexpr std::size_t kMd2Blocks = 64;    // of 16 bytes, MD2 is slow
    std::vector<uint8_t> data(lanes::kMd2VbmiLanes * kMd2Blocks * 16 +
                              lanes::kAvx512Lanes * kWordBlocks * 64);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 131 + (i >> 9));
    const uint8_t* blocks[lanes::kMd2VbmiLanes];
    LaneCosts costs;
    for (DigestAlgorithm a : {DigestAlgorithm::MD2, DigestAlgorithm::MD4, DigestAlgorithm::MD5,
                              DigestAlgorithm::SHA1}) {
        const bool md2 = a == DigestAlgorithm::MD2;
        const std::size_t n = md2 ? kMd2Blocks : kWordBlocks;
        const std::size_t laneBytes = n * (md2 ? 16 : 64);
        const nettle_hash& hash = NettleHash(a);
        NettleContext context;
        // nettle's time over as many blocks as one lane gets, without the final padding. It is the
        // unit for all costs below.
        const double stream = LeastTime([&] {
            hash.init(&context);
            hash.update(&context, laneBytes, data.data());
        });
        costs.call[std::size_t(a)][std::size_t(LaneKernel::Scalar)] = 1;
        auto time = [&](const KernelOps& ops) {
            for (std::size_t l = 0; l < ops.lanes; ++l) blocks[l] = data.data() + l * laneBytes;
            alignas(64) LaneState state{};
            // A call taking 20 microseconds against 16 for the stream costs 1.25: all its lanes
            // together for the price of one and a quarter nettle streams.
            return LeastTime([&] { ops.Compress(state, blocks, n); }) / stream;
        };
        // Kernels the processor can't run must be skipped, as calling one would stop the program
        // with an illegal instruction. Their entries keep the default from LaneCosts, and
        // StreamKernel passes over a cost of 0 or less.
        for (LaneKernel k : {LaneKernel::Interleave, LaneKernel::Avx2, LaneKernel::Avx512})
            if (LaneKernelSupported(k, a))
                costs.call[std::size_t(a)][std::size_t(k)] = time(KernelOpsOf(a, k));
        if (!md2 && LaneKernelSupported(LaneKernel::Avx512, a))
            costs.halfCall[std::size_t(a)] = time(KernelOpsOf(a, LaneKernel::Avx512, true));
    }
    return costs;
}

}  // namespace

const LaneCosts& MeasuredLaneCosts() {
    // Measured on the first call, which takes the milliseconds; other threads arriving meanwhile
    // wait for it, and later calls get the same figures.
    static const LaneCosts costs = MeasureLaneCosts();
    return costs;
}

double StreamCost(DigestAlgorithm algorithm, LaneKernel kernel, std::size_t streams,
                  const LaneCosts& costs) {
    if (kernel == LaneKernel::Scalar) return double(streams);
    const std::size_t a = std::size_t(algorithm);
    // LaneStreams takes the AVX-512 kernel at half width for eight streams
    // or fewer.
    if (kernel == LaneKernel::Avx512 && algorithm != DigestAlgorithm::MD2 &&
        streams <= lanes::kAvx512HalfLanes && costs.halfCall[a] > 0)
        return costs.halfCall[a];
    const std::size_t lanes = LaneCount(kernel, algorithm);
    // Rounded up to whole calls: 20 streams over 16 lanes need two, and at 1.25 a call that is
    // 2.5.
    return double((streams + lanes - 1) / lanes) * costs.call[a][std::size_t(kernel)];
}

double StreamCost(DigestAlgorithm algorithm, LaneKernel kernel, std::size_t streams) {
    return StreamCost(algorithm, kernel, streams, MeasuredLaneCosts());
}

LaneKernel StreamKernel(DigestAlgorithm algorithm, std::size_t streams,
                        const LaneFeatures& features, const LaneCosts& costs) {
    if (streams < 2) return LaneKernel::Scalar;
    LaneKernel best = LaneKernel::Scalar;
    // The cost to beat is nettle's. The strict less-than below keeps nettle, or the earlier and
    // narrower kernel, on a tie.
    double bestCost = double(streams);
    for (LaneKernel kernel : {LaneKernel::Interleave, LaneKernel::Avx2, LaneKernel::Avx512}) {
        if (!LaneKernelSupported(kernel, algorithm, features) ||
            costs.call[std::size_t(algorithm)][std::size_t(kernel)] <= 0)
            continue;
        const double cost = StreamCost(algorithm, kernel, streams, costs);
        if (cost < bestCost) {
            best = kernel;
            bestCost = cost;
        }
    }
    return best;
}

LaneKernel StreamKernel(DigestAlgorithm algorithm, std::size_t streams) {
    return StreamKernel(algorithm, streams, ProcessorLaneFeatures(), MeasuredLaneCosts());
}

// One register set of lanes, or (Scalar) nettle contexts, for the streams
// [first, first + count).
struct LaneStreams::Set {
    // The state of one stream between Updates. carry holds the bytes that don't yet fill a block,
    // fewer than a block whenever Update returns; head and tail are buffers the kernel reads from
    // during an Update. They live here, as the runs point into them.
    struct Lane {
        uint64_t length = 0;  // bytes fed so far
        std::size_t carried = 0;
        bool ended = false;
        bool endsNow = false;
        bool checksummed = false;  // MD2: its checksum block is in
        // Once set it stays set: nettle then holds the stream's state, and the lane's own state,
        // length and carry are out of date.
        bool apart = false;        // gone on through nettle
        NettleContext nettle;      // when apart
        alignas(64) uint8_t carry[64];
        alignas(64) uint8_t head[64];
        alignas(64) uint8_t tail[128];
    };

    std::size_t first = 0, count = 0;
    bool scalar = false;
    KernelOps ops{};
    // What a kernel call costs, in blocks through nettle; 0: never apart.
    double callCost = 0;
    alignas(64) LaneState state{};
    std::vector<Lane> lane;
    std::vector<NettleContext> contexts;  // Scalar
    std::vector<uint8_t> digests;         // count * DigestSize
};

LaneStreams::LaneStreams(DigestAlgorithm algorithm, LaneKernel kernel, std::size_t streams,
                         LaneUse use)
    : m_algorithm(algorithm), m_streams(streams) {
    // The kernel actually used may differ from the one asked for. With 16 lanes, 20 streams make a
    // set of 16 and a set of 4, both at full width; half width applies when all the streams
    // together number eight or fewer.
    m_kernel = ResolveLaneKernel(algorithm, kernel);
    // Eight streams or fewer take the AVX-512 kernel at half width.
    m_half = m_kernel == LaneKernel::Avx512 && algorithm != DigestAlgorithm::MD2 &&
             streams <= lanes::kAvx512HalfLanes;
    const std::size_t perSet = m_half ? lanes::kAvx512HalfLanes : LaneCount(m_kernel, algorithm);
    for (std::size_t first = 0; first < streams; first += perSet) {
        auto set = std::make_unique<Set>();
        set->first = first;
        set->count = std::min(perSet, streams - first);
        set->digests.resize(set->count * DigestSize(algorithm));
        if (m_kernel == LaneKernel::Scalar) {
            set->scalar = true;
            set->contexts.resize(set->count);
            for (auto& c : set->contexts) NettleHash(algorithm).init(&c);
        } else {
            set->ops = KernelOpsOf(algorithm, m_kernel, m_half);
            // Without balancing callCost stays 0 and Update keeps the streams in the lanes to the
            // end.
            if (use == LaneUse::Balanced) {
                const LaneCosts& costs = MeasuredLaneCosts();
                set->callCost = m_half ? costs.halfCall[std::size_t(algorithm)]
                                       : costs.call[std::size_t(algorithm)][std::size_t(m_kernel)];
            }
            set->lane.resize(set->count);
            for (std::size_t l = 0; l < set->ops.lanes; ++l) set->ops.Start(set->state, l);
        }
        m_sets.push_back(std::move(set));
    }
}

LaneStreams::~LaneStreams() = default;

namespace {

// A nettle context in the state lane l of a kernel's lanes has reached after
// length bytes, the last carried of them waiting in carry.
void LaneIntoNettle(DigestAlgorithm algorithm, const KernelOps& ops, const LaneState& state,
                    std::size_t l, uint64_t length, const uint8_t* carry, std::size_t carried,
                    NettleContext& context) {
    const auto rest = [&](auto& c) {
        c.index = unsigned(carried);
        if (carried) std::memcpy(c.block, carry, carried);
    };
    const auto words = [&](auto& c) {
        for (std::size_t u = 0; u < ops.units; ++u) c.state[u] = state[u * ops.lanes + l];
        // nettle's block counter leaves out the waiting bytes. After 200 bytes with 8 carried it
        // is (200 - 8) / 64 = 3, and index is 8. MD2 keeps no count, as its length isn't part of
        // the padding.
        c.count = (length - carried) / ops.block;
        rest(c);
    };
    switch (algorithm) {
        case DigestAlgorithm::MD2: {
            const uint8_t* x = reinterpret_cast<const uint8_t*>(state.data());
            for (std::size_t k = 0; k < 48; ++k) context.md2.X[k] = x[k * ops.lanes + l];
            for (std::size_t k = 0; k < 16; ++k) context.md2.C[k] = x[(48 + k) * ops.lanes + l];
            rest(context.md2);
            return;
        }
        case DigestAlgorithm::MD4:
            return words(context.md4);
        case DigestAlgorithm::MD5:
            return words(context.md5);
        case DigestAlgorithm::SHA1:
            return words(context.sha1);
    }
}

}  // namespace

const uint8_t* LaneStreams::Digest(std::size_t stream) const {
    // Must split the streams as the constructor did: with 16 lanes a set, stream 19 is slot 3 of
    // set 1. The pointer goes into the set's own buffer, which is all zeros until the stream's
    // last piece has been through Update.
    const std::size_t perSet = m_half ? lanes::kAvx512HalfLanes : LaneCount(m_kernel, m_algorithm);
    const Set& set = *m_sets[stream / perSet];
    return set.digests.data() + (stream % perSet) * DigestSize(m_algorithm);
}

void LaneStreams::Update(std::span<const std::span<const uint8_t>> pieces,
                         std::span<const uint8_t> last) {
    if (pieces.size() < m_streams || last.size() < m_streams)
        throw std::invalid_argument("LaneStreams: a piece for every stream");
    const std::size_t size = DigestSize(m_algorithm);
    const nettle_hash& hash = NettleHash(m_algorithm);
    for (auto& setPtr : m_sets) {
        Set& set = *setPtr;
        if (set.scalar) {
            for (std::size_t i = 0; i < set.count; ++i) {
                const auto piece = pieces[set.first + i];
                if (!piece.empty()) hash.update(&set.contexts[i], piece.size(), piece.data());
                if (last[set.first + i])
                    hash.digest(&set.contexts[i], hash.digest_size, set.digests.data() + i * size);
            }
            continue;
        }
        const KernelOps& ops = set.ops;
        const std::size_t block = ops.block;
        if (set.callCost > 0) {
            std::size_t left = 0;
            for (const Set::Lane& lane : set.lane) left += !lane.ended && !lane.apart;
            // Fewer live lanes than a call costs in nettle streams make the lanes the dearer way.
            // At callCost 2.5, three lanes stay and two move, both at once. This comes before the
            // new pieces are counted, because LaneIntoNettle needs length and carry to match the
            // state.
            if (left > 0 && double(left) < set.callCost) {
                for (std::size_t i = 0; i < set.count; ++i) {
                    Set::Lane& lane = set.lane[i];
                    if (lane.ended || lane.apart) continue;
                    LaneIntoNettle(m_algorithm, ops, set.state, i, lane.length, lane.carry,
                                   lane.carried, lane.nettle);
                    lane.apart = true;
                }
            }
        }
        std::vector<LaneWork> work(set.count);
        bool any = false;
        for (std::size_t i = 0; i < set.count; ++i) {
            Set::Lane& lane = set.lane[i];
            const auto piece = pieces[set.first + i];
            lane.endsNow = false;
            if (lane.ended) continue;
            if (lane.apart) {
                if (!piece.empty()) hash.update(&lane.nettle, piece.size(), piece.data());
                if (last[set.first + i]) {
                    hash.digest(&lane.nettle, hash.digest_size, set.digests.data() + i * size);
                    lane.ended = true;
                }
                continue;
            }
            const uint8_t* p = piece.data();
            std::size_t n = piece.size();
            lane.length += n;
            if (lane.carried) {
                // Example with block 64, 40 bytes carried and a piece of 200: 24 bytes complete
                // the carried block, 2 whole blocks are read in place, and 48 are carried to the
                // next Update.
                const std::size_t take = std::min(block - lane.carried, n);
                if (take) std::memcpy(lane.carry + lane.carried, p, take);
                lane.carried += take;
                p += take;
                n -= take;
                if (lane.carried == block) {
                    // Copied out because carry may take this piece's leftover bytes further down,
                    // before the kernel has read the block.
                    std::memcpy(lane.head, lane.carry, block);
                    work[i].Add(lane.head, 1);
                    lane.carried = 0;
                }
            }
            // These blocks are read from the caller's memory, which must stay valid until Update
            // returns.
            work[i].Add(p, n / block);
            p += n / block * block;
            n %= block;
            // Without this test a piece too short to complete the block would set carried to 0 and
            // lose the bytes gathered above.
            if (n) {
                std::memcpy(lane.carry, p, n);
                lane.carried = n;
            }
            if (last[set.first + i]) {
                // lane.length is the length of the whole stream by now, as the padding needs.
                // PadTail yields at least one block, so an ending stream always drains and gets
                // its digest, even with no data.
                work[i].Add(lane.tail,
                            ops.PadTail(lane.carry, lane.carried, lane.length, lane.tail));
                lane.ended = lane.endsNow = true;
            }
            any = any || work[i].Busy();
        }
        if (!any) continue;

        // A lane whose blocks end before the others' runs on with a busy
        // lane's data: its state is kept aside when its blocks end, and put
        // back afterwards.
        alignas(64) LaneState kept;
        // Starting from a full copy covers the lanes that get no blocks this time: they never
        // drain, so the state saved here is what they go back to.
        std::memcpy(kept.data(), set.state.data(), ops.StateBytes());
        DriveLanes(ops, set.state, work, [&](std::size_t l) {
            Set::Lane& lane = set.lane[l];
            if (lane.endsNow && ops.Md2() && !lane.checksummed) {
                lane.checksummed = true;
                ops.ChecksumBlock(set.state, l, lane.tail + 16);
                work[l].Add(lane.tail + 16, 1);
                return;
            }
            // Saved at the moment the lane drains, as the next kernel call may run another lane's
            // data through it.
            ops.CopyLane(set.state, kept, l);
            if (lane.endsNow) ops.Digest(set.state, l, set.digests.data() + l * size);
        });
        std::memcpy(set.state.data(), kept.data(), ops.StateBytes());
    }
}

}  // namespace kelvane::checksum
