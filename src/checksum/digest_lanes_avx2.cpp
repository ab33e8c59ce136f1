// AVX2 lanes: eight messages, one per 32-bit element of a ymm register. Only
// these functions carry the avx2 target, so the file builds without -mavx2 and
// is called only after the processor has been checked.
#include <immintrin.h>

#include <array>
#include <utility>

#include "checksum/digest_lanes.h"

// Advances eight MD4, MD5 or SHA-1 states side by side. Vec wraps the ymm operations for the
// shared round templates, and each exported function instantiates one of those templates with it.
// The same state array is passed again to continue a message over several calls.
#define KELVANE_LANE_TARGET __attribute__((target("avx2")))
// A function inlined by force must not need more than its caller's target, so whatever calls these
// helpers has to carry avx2 as well.
#define KELVANE_LANE_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace kelvane::checksum::lanes {
namespace {

#include "checksum/lane_load_ymm.inl"

// Sits in the unnamed namespace with the included code, so template instantiations compiled for
// AVX2 are not merged by the linker with another unit's.
struct Vec {
    static constexpr std::size_t kLanes = kAvx2Lanes;
    __m256i v;

    KELVANE_LANE_INLINE static Vec Splat(uint32_t x) { return {_mm256_set1_epi32(int(x))}; }
    KELVANE_LANE_INLINE static Vec Load(const uint32_t* p) {
        return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))};
    }
    KELVANE_LANE_INLINE static void Store(uint32_t* p, Vec a) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), a.v);
    }
    template <int N>
    KELVANE_LANE_INLINE static Vec Rotl(Vec a) {
        // AVX2 has no 32-bit rotate, so two shifts are joined: N = 5 turns 0x80000001 into 0x20 |
        // 0x10 = 0x30.
        return {_mm256_or_si256(_mm256_slli_epi32(a.v, N), _mm256_srli_epi32(a.v, 32 - N))};
    }
    KELVANE_LANE_INLINE static Vec Choose(Vec x, Vec y, Vec z) {
        // z ^ (x & (y ^ z)): three operations instead of four.
        return {_mm256_xor_si256(z.v, _mm256_and_si256(x.v, _mm256_xor_si256(y.v, z.v)))};
    }
    KELVANE_LANE_INLINE static Vec Parity(Vec x, Vec y, Vec z) {
        return {_mm256_xor_si256(_mm256_xor_si256(x.v, y.v), z.v)};
    }
    KELVANE_LANE_INLINE static Vec Majority(Vec x, Vec y, Vec z) {
        // Bits x = 1100, y = 1010, z = 0110 give 1000 | 0110 = 1110.
        return {_mm256_or_si256(_mm256_and_si256(x.v, y.v),
                                _mm256_and_si256(z.v, _mm256_or_si256(x.v, y.v)))};
    }
    KELVANE_LANE_INLINE static Vec Md5I(Vec x, Vec y, Vec z) {
        const __m256i ones = _mm256_set1_epi32(-1);
        return {_mm256_xor_si256(y.v, _mm256_or_si256(x.v, _mm256_xor_si256(z.v, ones)))};
    }

    KELVANE_LANE_INLINE static void LoadBlockLe(const uint8_t* const* p, Vec (&w)[16]) {
        LoadYmmBlockLe(p, w);
    }
    KELVANE_LANE_INLINE static void LoadBlockBe(const uint8_t* const* p, Vec (&w)[16]) {
        LoadYmmBlockBe(p, w);
    }
};

// Each lane wraps modulo 2^32 on its own; no carry reaches its neighbour.
KELVANE_LANE_INLINE Vec operator+(Vec a, Vec b) { return {_mm256_add_epi32(a.v, b.v)}; }
KELVANE_LANE_INLINE Vec operator^(Vec a, Vec b) { return {_mm256_xor_si256(a.v, b.v)}; }

#include "checksum/lane_rounds.inl"

}  // namespace

KELVANE_LANE_TARGET void Md4Avx2(uint32_t* state, const uint8_t* const* blocks,
                                 std::size_t nBlocks) {
    Md4Lanes<Vec>(state, blocks, nBlocks);
}

KELVANE_LANE_TARGET void Md5Avx2(uint32_t* state, const uint8_t* const* blocks,
                                 std::size_t nBlocks) {
    Md5Lanes<Vec>(state, blocks, nBlocks);
}

// SHA-1 chains five words, so state spans 40 values here against 32 for MD4 and MD5.
KELVANE_LANE_TARGET void Sha1Avx2(uint32_t* state, const uint8_t* const* blocks,
                                  std::size_t nBlocks) {
    Sha1Lanes<Vec>(state, blocks, nBlocks);
}

}  // namespace kelvane::checksum::lanes
