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

    // Rows r[l] = 8 words of lane l; afterwards r[i] = word i of all 8 lanes.
    KELVANE_LANE_INLINE static void Transpose8(__m256i (&r)[8]) {
        __m256i t[8], u[8];
#pragma GCC unroll 16
        for (int i = 0; i < 4; ++i) {
            t[2 * i] = _mm256_unpacklo_epi32(r[2 * i], r[2 * i + 1]);
            t[2 * i + 1] = _mm256_unpackhi_epi32(r[2 * i], r[2 * i + 1]);
        }
#pragma GCC unroll 16
        for (int g = 0; g < 2; ++g) {
            u[4 * g + 0] = _mm256_unpacklo_epi64(t[4 * g + 0], t[4 * g + 2]);
            u[4 * g + 1] = _mm256_unpackhi_epi64(t[4 * g + 0], t[4 * g + 2]);
            u[4 * g + 2] = _mm256_unpacklo_epi64(t[4 * g + 1], t[4 * g + 3]);
            u[4 * g + 3] = _mm256_unpackhi_epi64(t[4 * g + 1], t[4 * g + 3]);
        }
#pragma GCC unroll 16
        for (int i = 0; i < 4; ++i) {
            r[i] = _mm256_permute2x128_si256(u[i], u[i + 4], 0x20);
            r[i + 4] = _mm256_permute2x128_si256(u[i], u[i + 4], 0x31);
        }
    }
    KELVANE_LANE_INLINE static void LoadBlockLe(const uint8_t* const* p, Vec (&w)[16]) {
#pragma GCC unroll 16
        for (int half = 0; half < 2; ++half) {
            __m256i r[8];
#pragma GCC unroll 16
            for (int l = 0; l < 8; ++l)
                r[l] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p[l] + 32 * half));
            Transpose8(r);
#pragma GCC unroll 16
            for (int i = 0; i < 8; ++i) w[8 * half + i].v = r[i];
        }
    }
    KELVANE_LANE_INLINE static void LoadBlockBe(const uint8_t* const* p, Vec (&w)[16]) {
        const __m256i swap = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12,
                                              3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
        LoadBlockLe(p, w);
        for (auto& x : w) x.v = _mm256_shuffle_epi8(x.v, swap);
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
