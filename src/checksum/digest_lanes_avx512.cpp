// AVX-512 lanes: sixteen messages per zmm register for the 32-bit digests
// (native rotates and three-input logic make each step shorter than AVX2's),
// and sixty-four byte lanes for MD2, whose table lookups are VBMI byte permutes.
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12's AVX-512 headers start masked operations from an undefined register
// and then warn about it (GCC bug 105593); nothing here reads such a value.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include <array>
#include <utility>

#include "checksum/digest_lanes.h"

#define KELVANE_LANE_TARGET __attribute__((target("avx512f,avx512bw,avx512vl")))
#define KELVANE_LANE_INLINE \
    __attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) inline
#define KELVANE_VBMI_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))
#define KELVANE_VBMI_INLINE \
    __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"), always_inline)) inline

namespace kelvane::checksum::lanes {
namespace {

struct Vec {
    static constexpr std::size_t kLanes = kAvx512Lanes;
    __m512i v;

    KELVANE_LANE_INLINE static Vec Splat(uint32_t x) { return {_mm512_set1_epi32(int(x))}; }
    KELVANE_LANE_INLINE static Vec Load(const uint32_t* p) { return {_mm512_loadu_si512(p)}; }
    KELVANE_LANE_INLINE static void Store(uint32_t* p, Vec a) { _mm512_storeu_si512(p, a.v); }
    template <int N>
    KELVANE_LANE_INLINE static Vec Rotl(Vec a) {
        return {_mm512_rol_epi32(a.v, N)};
    }
    // Truth tables for vpternlogd, index (x << 2) | (y << 1) | z.
    KELVANE_LANE_INLINE static Vec Choose(Vec x, Vec y, Vec z) {
        return {_mm512_ternarylogic_epi32(x.v, y.v, z.v, 0xca)};
    }
    KELVANE_LANE_INLINE static Vec Parity(Vec x, Vec y, Vec z) {
        return {_mm512_ternarylogic_epi32(x.v, y.v, z.v, 0x96)};
    }
    KELVANE_LANE_INLINE static Vec Majority(Vec x, Vec y, Vec z) {
        return {_mm512_ternarylogic_epi32(x.v, y.v, z.v, 0xe8)};
    }
    KELVANE_LANE_INLINE static Vec Md5I(Vec x, Vec y, Vec z) {
        return {_mm512_ternarylogic_epi32(x.v, y.v, z.v, 0x39)};
    }

    // Rows r[l] = the whole 64-byte block of lane l; afterwards r[i] = word i
    // of all 16 lanes.
    KELVANE_LANE_INLINE static void Transpose16(__m512i (&r)[16]) {
        __m512i t[16], g[16];
#pragma GCC unroll 16
        for (int i = 0; i < 8; ++i) {
            t[2 * i] = _mm512_unpacklo_epi32(r[2 * i], r[2 * i + 1]);
            t[2 * i + 1] = _mm512_unpackhi_epi32(r[2 * i], r[2 * i + 1]);
        }
// g[4 * q + m]: in its 128-bit part k, word 4k + m of rows 4q..4q+3.
#pragma GCC unroll 16
        for (int q = 0; q < 4; ++q) {
            g[4 * q + 0] = _mm512_unpacklo_epi64(t[4 * q + 0], t[4 * q + 2]);
            g[4 * q + 1] = _mm512_unpackhi_epi64(t[4 * q + 0], t[4 * q + 2]);
            g[4 * q + 2] = _mm512_unpacklo_epi64(t[4 * q + 1], t[4 * q + 3]);
            g[4 * q + 3] = _mm512_unpackhi_epi64(t[4 * q + 1], t[4 * q + 3]);
        }
// A 4x4 transpose of 128-bit parts for each m.
#pragma GCC unroll 16
        for (int m = 0; m < 4; ++m) {
            __m512i ab0 = _mm512_shuffle_i32x4(g[m], g[4 + m], 0x44);
            __m512i ab1 = _mm512_shuffle_i32x4(g[m], g[4 + m], 0xee);
            __m512i cd0 = _mm512_shuffle_i32x4(g[8 + m], g[12 + m], 0x44);
            __m512i cd1 = _mm512_shuffle_i32x4(g[8 + m], g[12 + m], 0xee);
            r[m] = _mm512_shuffle_i32x4(ab0, cd0, 0x88);
            r[4 + m] = _mm512_shuffle_i32x4(ab0, cd0, 0xdd);
            r[8 + m] = _mm512_shuffle_i32x4(ab1, cd1, 0x88);
            r[12 + m] = _mm512_shuffle_i32x4(ab1, cd1, 0xdd);
        }
    }
    KELVANE_LANE_INLINE static void LoadBlockLe(const uint8_t* const* p, Vec (&w)[16]) {
        __m512i r[16];
#pragma GCC unroll 16
        for (int l = 0; l < 16; ++l) r[l] = _mm512_loadu_si512(p[l]);
        Transpose16(r);
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i) w[i].v = r[i];
    }
    KELVANE_LANE_INLINE static void LoadBlockBe(const uint8_t* const* p, Vec (&w)[16]) {
        const __m512i swap = _mm512_broadcast_i32x4(
            _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12));
        LoadBlockLe(p, w);
        for (auto& x : w) x.v = _mm512_shuffle_epi8(x.v, swap);
    }
};

KELVANE_LANE_INLINE Vec operator+(Vec a, Vec b) { return {_mm512_add_epi32(a.v, b.v)}; }
KELVANE_LANE_INLINE Vec operator^(Vec a, Vec b) { return {_mm512_xor_si512(a.v, b.v)}; }

#include "checksum/lane_rounds.inl"

// The 256-byte table as four 64-byte registers: two two-table permutes give the
// entry for the low seven index bits from each half, the top bit picks one.
struct Md2Table {
    __m512i q0, q1, q2, q3;
};

KELVANE_VBMI_INLINE __m512i Md2Lookup(const Md2Table& s, __m512i index) {
    __m512i low = _mm512_permutex2var_epi8(s.q0, index, s.q1);
    __m512i high = _mm512_permutex2var_epi8(s.q2, index, s.q3);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high);
}

}  // namespace

KELVANE_LANE_TARGET void Md4Avx512(uint32_t* state, const uint8_t* const* blocks,
                                   std::size_t nBlocks) {
    Md4Lanes<Vec>(state, blocks, nBlocks);
}

KELVANE_LANE_TARGET void Md5Avx512(uint32_t* state, const uint8_t* const* blocks,
                                   std::size_t nBlocks) {
    Md5Lanes<Vec>(state, blocks, nBlocks);
}

KELVANE_LANE_TARGET void Sha1Avx512(uint32_t* state, const uint8_t* const* blocks,
                                    std::size_t nBlocks) {
    Sha1Lanes<Vec>(state, blocks, nBlocks);
}

KELVANE_VBMI_TARGET void Md2Vbmi(uint8_t* x, uint8_t* c, const uint8_t* const* blocks,
                                 std::size_t nBlocks) {
    constexpr std::size_t L = kMd2VbmiLanes;
    const Md2Table s{_mm512_loadu_si512(kMd2Sbox), _mm512_loadu_si512(kMd2Sbox + 64),
                     _mm512_loadu_si512(kMd2Sbox + 128), _mm512_loadu_si512(kMd2Sbox + 192)};
    __m512i xv[48];
    __m512i cv[16];
#pragma GCC unroll 16
    for (int k = 0; k < 48; ++k) xv[k] = _mm512_loadu_si512(x + k * L);
#pragma GCC unroll 16
    for (int k = 0; k < 16; ++k) cv[k] = _mm512_loadu_si512(c + k * L);

    for (std::size_t n = 0; n < nBlocks; ++n) {
        // Byte j of every lane's block side by side. The 1 KiB gather costs
        // little next to the 864 dependent lookups of the block.
        alignas(64) uint8_t staged[16][L];
#pragma GCC unroll 16
        for (std::size_t l = 0; l < L; ++l) {
            const uint8_t* p = blocks[l] + 16 * n;
#pragma GCC unroll 16
            for (int j = 0; j < 16; ++j) staged[j][l] = p[j];
        }
        __m512i m[16];
#pragma GCC unroll 16
        for (int j = 0; j < 16; ++j) m[j] = _mm512_load_si512(staged[j]);

        __m512i last = cv[15];
#pragma GCC unroll 16
        for (int j = 0; j < 16; ++j) {
            cv[j] = _mm512_xor_si512(cv[j], Md2Lookup(s, _mm512_xor_si512(m[j], last)));
            last = cv[j];
        }

#pragma GCC unroll 16
        for (int j = 0; j < 16; ++j) {
            xv[16 + j] = m[j];
            xv[32 + j] = _mm512_xor_si512(m[j], xv[j]);
        }
        __m512i t = _mm512_setzero_si512();
#pragma GCC unroll 16
        for (int round = 0; round < 18; ++round) {
#pragma GCC unroll 16
            for (int k = 0; k < 48; ++k) {
                xv[k] = _mm512_xor_si512(xv[k], Md2Lookup(s, t));
                t = xv[k];
            }
            t = _mm512_add_epi8(t, _mm512_set1_epi8(char(round)));
        }
    }

#pragma GCC unroll 16
    for (int k = 0; k < 48; ++k) _mm512_storeu_si512(x + k * L, xv[k]);
#pragma GCC unroll 16
    for (int k = 0; k < 16; ++k) _mm512_storeu_si512(c + k * L, cv[k]);
}

}  // namespace kelvane::checksum::lanes
