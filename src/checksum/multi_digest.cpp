#include "checksum/multi_digest.h"

#include <cpuid.h>
#include <nettle/md2.h>
#include <nettle/md4.h>
#include <nettle/md5.h>
#include <nettle/nettle-meta.h>
#include <nettle/sha1.h>

#include <algorithm>
#include <array>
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

// The 32-bit digests share one driver; they differ in state size, initial
// values, length byte order and the compression loop.
struct WordDigest {
    std::size_t words;
    std::array<uint32_t, 5> init;
    bool bigEndian;
    std::size_t lanes;
    lanes::WordCompressFn compress;
};

constexpr std::array<uint32_t, 5> kMdInit = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0};
constexpr std::array<uint32_t, 5> kSha1Init = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476,
                                               0xc3d2e1f0};

// MD4, MD5 or SHA-1 through a lane kernel (not Scalar); half: the AVX-512
// kernel at eight lanes.
WordDigest WordDigestOf(DigestAlgorithm algorithm, LaneKernel kernel, bool half = false) {
    static constexpr lanes::WordCompressFn kCompress[3][3] = {
        // Interleave, Avx2, Avx512
        {lanes::Md4Portable, lanes::Md4Avx2, lanes::Md4Avx512},
        {lanes::Md5Portable, lanes::Md5Avx2, lanes::Md5Avx512},
        {lanes::Sha1Portable, lanes::Sha1Avx2, lanes::Sha1Avx512},
    };
    const int row = algorithm == DigestAlgorithm::MD4   ? 0
                    : algorithm == DigestAlgorithm::MD5 ? 1
                                                        : 2;
    const int column = kernel == LaneKernel::Interleave ? 0 : kernel == LaneKernel::Avx2 ? 1 : 2;
    const bool sha1 = algorithm == DigestAlgorithm::SHA1;
    if (half && kernel == LaneKernel::Avx512) {
        static constexpr lanes::WordCompressFn kHalf[3] = {
            lanes::Md4Avx512Half, lanes::Md5Avx512Half, lanes::Sha1Avx512Half};
        return {sha1 ? 5u : 4u, sha1 ? kSha1Init : kMdInit, sha1, lanes::kAvx512HalfLanes,
                kHalf[row]};
    }
    return {sha1 ? 5u : 4u, sha1 ? kSha1Init : kMdInit, sha1, LaneCount(kernel, algorithm),
            kCompress[row][column]};
}

void PutWord(uint8_t* out, uint32_t v, bool bigEndian) {
    for (int i = 0; i < 4; ++i) out[i] = uint8_t(v >> (bigEndian ? 24 - 8 * i : 8 * i));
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

// The blocks every lane reads next, and for how many blocks no lane needs
// a change; 0 when every lane is idle. An idle lane repeats a busy lane's
// blocks; its result is never read.
template <class Lane>
std::size_t NextRun(const std::vector<Lane>& lanes, const uint8_t** blocks) {
    std::size_t run = SIZE_MAX;
    const uint8_t* spare = nullptr;
    for (const Lane& lane : lanes)
        if (lane.busy) {
            run = std::min(run, lane.blocksLeft);
            if (!spare) spare = lane.ptr;
        }
    if (!spare) return 0;
    for (std::size_t l = 0; l < lanes.size(); ++l) blocks[l] = lanes[l].busy ? lanes[l].ptr : spare;
    return run;
}

// A lane reads its message's whole blocks straight from the caller's memory,
// then one or two padded blocks from its own tail buffer.
struct WordLane {
    const uint8_t* ptr = nullptr;
    std::size_t blocksLeft = 0;
    bool inTail = false;
    bool busy = false;
    std::size_t message = 0;
    std::size_t tailBlocks = 0;
    alignas(64) uint8_t tail[128];
};

// The final blocks of a message of length bytes whose last rest (< 64)
// bytes are at bytes: its tail, the 0x80 mark, zeros and the length in bits
// (big-endian for SHA-1), written to tail (128 bytes); one or two blocks.
std::size_t PadTail(const uint8_t* bytes, std::size_t rest, uint64_t length, bool bigEndian,
                    uint8_t* tail) {
    const std::size_t tailBlocks = rest < 56 ? 1 : 2;
    std::memset(tail, 0, 128);
    if (rest) std::memcpy(tail, bytes, rest);
    tail[rest] = 0x80;
    const uint64_t bits = length * 8;
    uint8_t* at = tail + 64 * tailBlocks - 8;
    for (int i = 0; i < 8; ++i) at[i] = uint8_t(bits >> (bigEndian ? 56 - 8 * i : 8 * i));
    return tailBlocks;
}

// Runs the messages named by order (longest first) through the lanes.
void RunWordLanes(const WordDigest& digest, std::span<const std::span<const uint8_t>> messages,
                  std::span<const std::size_t> order, uint8_t* out, std::size_t digestSize) {
    const std::size_t laneCount = digest.lanes;
    alignas(64) uint32_t state[5 * lanes::kAvx512Lanes];
    std::vector<WordLane> lanes(laneCount);
    std::size_t next = 0;

    auto enterTail = [](WordLane& lane) {
        lane.inTail = true;
        lane.ptr = lane.tail;
        lane.blocksLeft = lane.tailBlocks;
    };
    auto start = [&](std::size_t l) {
        WordLane& lane = lanes[l];
        if (next == order.size()) {
            lane.busy = false;
            return;
        }
        lane.message = order[next++];
        const std::span<const uint8_t> msg = messages[lane.message];
        for (std::size_t w = 0; w < digest.words; ++w) state[w * laneCount + l] = digest.init[w];
        const std::size_t rest = msg.size() % 64;
        lane.tailBlocks =
            PadTail(msg.data() + msg.size() - rest, rest, msg.size(), digest.bigEndian, lane.tail);
        lane.busy = true;
        lane.inTail = false;
        lane.ptr = msg.data();
        lane.blocksLeft = msg.size() / 64;
        if (lane.blocksLeft == 0) enterTail(lane);
    };
    for (std::size_t l = 0; l < laneCount; ++l) start(l);

    const uint8_t* blocks[lanes::kAvx512Lanes];
    for (;;) {
        const std::size_t run = NextRun(lanes, blocks);
        if (!run) break;
        digest.compress(state, blocks, run);
        for (std::size_t l = 0; l < laneCount; ++l) {
            WordLane& lane = lanes[l];
            if (!lane.busy) continue;
            lane.ptr += 64 * run;
            lane.blocksLeft -= run;
            if (lane.blocksLeft) continue;
            if (!lane.inTail) {
                enterTail(lane);
                continue;
            }
            uint8_t* dst = out + lane.message * digestSize;
            for (std::size_t w = 0; w < digest.words; ++w)
                PutWord(dst + 4 * w, state[w * laneCount + l], digest.bigEndian);
            start(l);
        }
    }
}

// MD2 pads with n bytes of value n (1..16), then appends its checksum as a
// last block; that block is known only after the padded one has been mixed
// in, so a lane stops between the two.
struct Md2Lane {
    const uint8_t* ptr = nullptr;
    std::size_t blocksLeft = 0;
    int phase = 0;  // 0 message, 1 padded block, 2 checksum block
    bool busy = false;
    std::size_t message = 0;
    uint8_t tail[32];
};

void RunMd2Lanes(std::size_t laneCount, lanes::Md2CompressFn compress,
                 std::span<const std::span<const uint8_t>> messages,
                 std::span<const std::size_t> order, uint8_t* out) {
    alignas(64) uint8_t x[48 * lanes::kMd2VbmiLanes];
    alignas(64) uint8_t c[16 * lanes::kMd2VbmiLanes];
    std::vector<Md2Lane> lanes(laneCount);
    std::size_t next = 0;

    auto start = [&](std::size_t l) {
        Md2Lane& lane = lanes[l];
        if (next == order.size()) {
            lane.busy = false;
            return;
        }
        lane.message = order[next++];
        const std::span<const uint8_t> msg = messages[lane.message];
        for (int k = 0; k < 48; ++k) x[k * laneCount + l] = 0;
        for (int k = 0; k < 16; ++k) c[k * laneCount + l] = 0;
        const std::size_t rest = msg.size() % 16;
        if (rest) std::memcpy(lane.tail, msg.data() + msg.size() - rest, rest);
        std::memset(lane.tail + rest, int(16 - rest), 16 - rest);
        lane.busy = true;
        lane.phase = 0;
        lane.ptr = msg.data();
        lane.blocksLeft = msg.size() / 16;
        if (lane.blocksLeft == 0) {
            lane.phase = 1;
            lane.ptr = lane.tail;
            lane.blocksLeft = 1;
        }
    };
    for (std::size_t l = 0; l < laneCount; ++l) start(l);

    const uint8_t* blocks[lanes::kMd2VbmiLanes];
    for (;;) {
        const std::size_t run = NextRun(lanes, blocks);
        if (!run) break;
        compress(x, c, blocks, run);
        for (std::size_t l = 0; l < laneCount; ++l) {
            Md2Lane& lane = lanes[l];
            if (!lane.busy) continue;
            lane.ptr += 16 * run;
            lane.blocksLeft -= run;
            if (lane.blocksLeft) continue;
            if (lane.phase == 0) {
                lane.phase = 1;
                lane.ptr = lane.tail;
                lane.blocksLeft = 1;
            } else if (lane.phase == 1) {
                lane.phase = 2;
                for (int k = 0; k < 16; ++k) lane.tail[16 + k] = c[k * laneCount + l];
                lane.ptr = lane.tail + 16;
                lane.blocksLeft = 1;
            } else {
                uint8_t* dst = out + lane.message * 16;
                for (int k = 0; k < 16; ++k) dst[k] = x[k * laneCount + l];
                start(l);
            }
        }
    }
}

// How many times faster nettle's one stream is than one lane of the kernel,
// from bench_multi_digest: above 1, a message alone in the lanes is slower
// than through nettle.
double StreamOverLane(DigestAlgorithm algorithm, LaneKernel kernel,
                      const LaneFeatures& features = ProcessorLaneFeatures()) {
    // Interleave, AVX2, AVX-512 (VBMI for MD2, which has no AVX2 kernel).
    static constexpr double kMd2[3] = {1.25, 2.0, 2.0};
    static constexpr double kMd4[3] = {1.55, 1.6, 2.1};
    static constexpr double kMd5[3] = {1.4, 1.55, 1.9};
    static constexpr double kSha1[3] = {5.2, 4.1, 6.3};
    const int column = kernel == LaneKernel::Interleave ? 0 : kernel == LaneKernel::Avx2 ? 1 : 2;
    switch (algorithm) {
        case DigestAlgorithm::MD2:
            return kMd2[column];
        case DigestAlgorithm::MD4:
            return kMd4[column];
        case DigestAlgorithm::MD5:
            return kMd5[column];
        case DigestAlgorithm::SHA1:
            // The figures are with SHA-NI; without it nettle's SHA-1 does
            // 0.24 GB/s, slower than any lane.
            return features.sha ? kSha1[column] : 0.7;
    }
    return 1;
}

// How many of the messages, longest first, go through nettle. The lanes take
// about max(longest, total / lanes) lane-times; a message through nettle
// takes its length / StreamOverLane. The longest message leaves the lanes as
// long as that makes the whole shorter: one large file among small ones, or
// fewer messages than make the lanes pay.
std::size_t ForNettle(std::span<const std::span<const uint8_t>> messages,
                      std::span<const std::size_t> order, DigestAlgorithm algorithm,
                      LaneKernel kernel) {
    const double speedup = StreamOverLane(algorithm, kernel);
    const double lanes = double(LaneCount(kernel, algorithm));
    // Cost in blocks, padding included.
    const std::size_t block = algorithm == DigestAlgorithm::MD2 ? 16 : 64;
    auto cost = [&](std::size_t i) { return double(messages[order[i]].size() / block + 1); };
    double total = 0;
    for (std::size_t i = 0; i < order.size(); ++i) total += cost(i);
    std::size_t taken = 0;
    while (taken < order.size()) {
        const double first = cost(taken);
        const double second = taken + 1 < order.size() ? cost(taken + 1) : 0;
        const double inLanes = std::max(first, total / lanes);
        const double apart = first / speedup + std::max(second, (total - first) / lanes);
        if (apart >= inLanes) break;
        total -= first;
        ++taken;
    }
    return taken;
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
    const std::size_t apart = kernel == LaneKernel::Scalar ? order.size()
                              : use == LaneUse::Balanced
                                  ? ForNettle(messages, order, algorithm, kernel)
                                  : 0;
    for (std::size_t i = 0; i < apart; ++i)
        DigestOne(algorithm, messages[order[i]], digests.data() + order[i] * size);
    const std::span<const std::size_t> inLanes = std::span(order).subspan(apart);
    if (inLanes.empty()) return;

    if (algorithm == DigestAlgorithm::MD2) {
        if (kernel == LaneKernel::Avx512)
            return RunMd2Lanes(lanes::kMd2VbmiLanes, lanes::Md2Vbmi, messages, inLanes,
                               digests.data());
        return RunMd2Lanes(lanes::kMd2PortableLanes, lanes::Md2Portable, messages, inLanes,
                           digests.data());
    }

    RunWordLanes(WordDigestOf(algorithm, kernel), messages, inLanes, digests.data(), size);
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

double StreamCost(DigestAlgorithm algorithm, LaneKernel kernel, std::size_t streams,
                  const LaneFeatures& features) {
    // A register set of lanes takes StreamOverLane units a block for all its
    // lanes; nettle one unit a stream.
    if (kernel == LaneKernel::Scalar) return double(streams);
    if (kernel == LaneKernel::Avx512 && algorithm != DigestAlgorithm::MD2 &&
        streams <= lanes::kAvx512HalfLanes) {
        // LaneStreams' half-width AVX-512 kernel: its steps measured about
        // 15% (MD4, MD5) and 22% (SHA-1) shorter than AVX2's.
        switch (algorithm) {
            case DigestAlgorithm::MD4:
                return 1.36;
            case DigestAlgorithm::MD5:
                return 1.32;
            default:
                return features.sha ? 3.2 : 0.55;
        }
    }
    const std::size_t lanes = LaneCount(kernel, algorithm);
    return double((streams + lanes - 1) / lanes) * StreamOverLane(algorithm, kernel, features);
}

LaneKernel StreamKernel(DigestAlgorithm algorithm, std::size_t streams,
                        const LaneFeatures& features) {
    if (algorithm == DigestAlgorithm::MD2 || streams < 2) return LaneKernel::Scalar;
    LaneKernel best = LaneKernel::Scalar;
    double bestCost = double(streams);
    for (LaneKernel kernel : {LaneKernel::Interleave, LaneKernel::Avx2, LaneKernel::Avx512}) {
        if (!LaneKernelSupported(kernel, algorithm, features)) continue;
        const double cost = StreamCost(algorithm, kernel, streams, features);
        if (cost < bestCost) {
            best = kernel;
            bestCost = cost;
        }
    }
    return best;
}

LaneKernel StreamKernel(DigestAlgorithm algorithm, std::size_t streams) {
    return StreamKernel(algorithm, streams, ProcessorLaneFeatures());
}

double StreamCost(DigestAlgorithm algorithm, LaneKernel kernel, std::size_t streams) {
    return StreamCost(algorithm, kernel, streams, ProcessorLaneFeatures());
}

// One register set of lanes, or (Scalar) nettle contexts, for the streams
// [first, first + count).
struct LaneStreams::Set {
    struct Lane {
        uint64_t length = 0;  // bytes fed so far
        std::size_t carried = 0;
        bool ended = false;
        bool endsNow = false;
        // The runs of blocks this Update: a block completed from the carried
        // bytes, the piece's whole blocks, the padded tail.
        const uint8_t* run[3] = {};
        std::size_t blocks[3] = {};
        int at = 0, runs = 0;
        alignas(64) uint8_t carry[64];
        alignas(64) uint8_t head[64];
        alignas(64) uint8_t tail[128];
    };

    std::size_t first = 0, count = 0;
    bool scalar = false;
    WordDigest digest{};
    alignas(64) uint32_t state[5 * lanes::kAvx512Lanes] = {};
    std::vector<Lane> lane;
    std::vector<NettleContext> contexts;  // Scalar
    std::vector<uint8_t> digests;         // count * DigestSize
};

LaneStreams::LaneStreams(DigestAlgorithm algorithm, LaneKernel kernel, std::size_t streams)
    : m_algorithm(algorithm), m_streams(streams) {
    if (algorithm == DigestAlgorithm::MD2)
        throw std::invalid_argument("LaneStreams: MD2 has its own block size");
    m_kernel = ResolveLaneKernel(algorithm, kernel);
    // Eight streams or fewer take the AVX-512 kernel at half width.
    m_half = m_kernel == LaneKernel::Avx512 && streams <= lanes::kAvx512HalfLanes;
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
            set->digest = WordDigestOf(algorithm, m_kernel, m_half);
            set->lane.resize(set->count);
            const std::size_t lanes = set->digest.lanes;
            for (std::size_t w = 0; w < set->digest.words; ++w)
                for (std::size_t l = 0; l < lanes; ++l)
                    set->state[w * lanes + l] = set->digest.init[w];
        }
        m_sets.push_back(std::move(set));
    }
}

LaneStreams::~LaneStreams() = default;

const uint8_t* LaneStreams::Digest(std::size_t stream) const {
    const std::size_t perSet = m_half ? lanes::kAvx512HalfLanes : LaneCount(m_kernel, m_algorithm);
    const Set& set = *m_sets[stream / perSet];
    return set.digests.data() + (stream % perSet) * DigestSize(m_algorithm);
}

void LaneStreams::Update(std::span<const std::span<const uint8_t>> pieces,
                         std::span<const uint8_t> last) {
    if (pieces.size() < m_streams || last.size() < m_streams)
        throw std::invalid_argument("LaneStreams: a piece for every stream");
    const std::size_t size = DigestSize(m_algorithm);
    for (auto& setPtr : m_sets) {
        Set& set = *setPtr;
        if (set.scalar) {
            const nettle_hash& hash = NettleHash(m_algorithm);
            for (std::size_t i = 0; i < set.count; ++i) {
                const auto piece = pieces[set.first + i];
                if (!piece.empty()) hash.update(&set.contexts[i], piece.size(), piece.data());
                if (last[set.first + i])
                    hash.digest(&set.contexts[i], hash.digest_size, set.digests.data() + i * size);
            }
            continue;
        }
        const WordDigest& digest = set.digest;
        bool any = false;
        for (std::size_t i = 0; i < set.count; ++i) {
            Set::Lane& lane = set.lane[i];
            const auto piece = pieces[set.first + i];
            lane.at = lane.runs = 0;
            lane.endsNow = false;
            if (lane.ended) continue;
            const uint8_t* p = piece.data();
            std::size_t n = piece.size();
            lane.length += n;
            if (lane.carried) {
                const std::size_t take = std::min(64 - lane.carried, n);
                if (take) std::memcpy(lane.carry + lane.carried, p, take);
                lane.carried += take;
                p += take;
                n -= take;
                if (lane.carried == 64) {
                    std::memcpy(lane.head, lane.carry, 64);
                    lane.run[lane.runs] = lane.head;
                    lane.blocks[lane.runs++] = 1;
                    lane.carried = 0;
                }
            }
            if (n >= 64) {
                lane.run[lane.runs] = p;
                lane.blocks[lane.runs++] = n / 64;
                p += n / 64 * 64;
                n %= 64;
            }
            if (n) {
                std::memcpy(lane.carry, p, n);
                lane.carried = n;
            }
            if (last[set.first + i]) {
                lane.run[lane.runs] = lane.tail;
                lane.blocks[lane.runs++] =
                    PadTail(lane.carry, lane.carried, lane.length, digest.bigEndian, lane.tail);
                lane.ended = lane.endsNow = true;
            }
            any = any || lane.runs;
        }
        if (!any) continue;

        // A lane that has no more blocks this time still runs on a busy
        // lane's data until all are done: its state is kept aside when its
        // blocks end, and put back afterwards.
        alignas(64) uint32_t kept[5 * lanes::kAvx512Lanes];
        const std::size_t words = digest.words * digest.lanes;
        std::memcpy(kept, set.state, words * sizeof(uint32_t));
        const uint8_t* blocks[lanes::kAvx512Lanes];
        for (;;) {
            std::size_t run = SIZE_MAX;
            const uint8_t* spare = nullptr;
            for (const Set::Lane& lane : set.lane)
                if (lane.at < lane.runs) {
                    run = std::min(run, lane.blocks[lane.at]);
                    if (!spare) spare = lane.run[lane.at];
                }
            if (!spare) break;
            // Lanes past the streams and those with nothing more this time
            // repeat a busy lane's blocks; their state is never read.
            for (std::size_t l = 0; l < digest.lanes; ++l) {
                const bool busy = l < set.count && set.lane[l].at < set.lane[l].runs;
                blocks[l] = busy ? set.lane[l].run[set.lane[l].at] : spare;
            }
            digest.compress(set.state, blocks, run);
            for (std::size_t l = 0; l < set.count; ++l) {
                Set::Lane& lane = set.lane[l];
                if (lane.at >= lane.runs) continue;
                lane.run[lane.at] += 64 * run;
                lane.blocks[lane.at] -= run;
                if (!lane.blocks[lane.at] && ++lane.at == lane.runs)
                    for (std::size_t w = 0; w < digest.words; ++w)
                        kept[w * digest.lanes + l] = set.state[w * digest.lanes + l];
            }
        }
        std::memcpy(set.state, kept, words * sizeof(uint32_t));
        for (std::size_t i = 0; i < set.count; ++i) {
            if (!set.lane[i].endsNow) continue;
            uint8_t* dst = set.digests.data() + i * size;
            for (std::size_t w = 0; w < digest.words; ++w)
                PutWord(dst + 4 * w, set.state[w * digest.lanes + i], digest.bigEndian);
        }
    }
}

}  // namespace kelvane::checksum
