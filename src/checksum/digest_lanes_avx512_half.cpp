// AVX-512 lanes in ymm registers: eight messages, with the native rotates
// and three-input logic of AVX-512VL. Few streams (a group of large files)
// pay for eight lanes, not sixteen, and a ymm step is about half a zmm one
// on processors that split zmm operations in two.
#include <immintrin.h>

#include <array>
#include <utility>

#include "checksum/digest_lanes.h"

#define KELVANE_LANE_TARGET __attribute__((target("avx2,avx512f,avx512vl")))
#define KELVANE_LANE_INLINE __attribute__((target("avx2,avx512f,avx512vl"), always_inline)) inline

namespace kelvane::checksum::lanes {
namespace {

#include "checksum/lane_load_ymm.inl"

struct Vec {
    static constexpr std::size_t kLanes = kAvx512HalfLanes;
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
        return {_mm256_rol_epi32(a.v, N)};
    }
    // Truth tables for vpternlogd, as in the 16-lane kernels.
    KELVANE_LANE_INLINE static Vec Choose(Vec x, Vec y, Vec z) {
        return {_mm256_ternarylogic_epi32(x.v, y.v, z.v, 0xca)};
    }
    KELVANE_LANE_INLINE static Vec Parity(Vec x, Vec y, Vec z) {
        return {_mm256_ternarylogic_epi32(x.v, y.v, z.v, 0x96)};
    }
    KELVANE_LANE_INLINE static Vec Majority(Vec x, Vec y, Vec z) {
        return {_mm256_ternarylogic_epi32(x.v, y.v, z.v, 0xe8)};
    }
    KELVANE_LANE_INLINE static Vec Md5I(Vec x, Vec y, Vec z) {
        return {_mm256_ternarylogic_epi32(x.v, y.v, z.v, 0x39)};
    }

    KELVANE_LANE_INLINE static void LoadBlockLe(const uint8_t* const* p, Vec (&w)[16]) {
        LoadYmmBlockLe(p, w);
    }
    KELVANE_LANE_INLINE static void LoadBlockBe(const uint8_t* const* p, Vec (&w)[16]) {
        LoadYmmBlockBe(p, w);
    }
};

KELVANE_LANE_INLINE Vec operator+(Vec a, Vec b) { return {_mm256_add_epi32(a.v, b.v)}; }
KELVANE_LANE_INLINE Vec operator^(Vec a, Vec b) { return {_mm256_xor_si256(a.v, b.v)}; }

#include "checksum/lane_rounds.inl"

}  // namespace

KELVANE_LANE_TARGET void Md4Avx512Half(uint32_t* state, const uint8_t* const* blocks,
                                       std::size_t nBlocks) {
    Md4Lanes<Vec>(state, blocks, nBlocks);
}

KELVANE_LANE_TARGET void Md5Avx512Half(uint32_t* state, const uint8_t* const* blocks,
                                       std::size_t nBlocks) {
    Md5Lanes<Vec>(state, blocks, nBlocks);
}

KELVANE_LANE_TARGET void Sha1Avx512Half(uint32_t* state, const uint8_t* const* blocks,
                                        std::size_t nBlocks) {
    Sha1Lanes<Vec>(state, blocks, nBlocks);
}

}  // namespace kelvane::checksum::lanes
