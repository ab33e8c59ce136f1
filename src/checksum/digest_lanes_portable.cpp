// Portable lanes: four messages side by side. The 32-bit digests use the
// compiler's generic 128-bit vectors (SSE2 is part of x86-64 itself); MD2,
// which is all table lookups, runs four scalar chains interleaved so the
// out-of-order core overlaps their load latencies. No -m flag is assumed.
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "checksum/digest_lanes.h"

#define KELVANE_LANE_TARGET
#define KELVANE_LANE_INLINE __attribute__((always_inline)) inline

namespace kelvane::checksum::lanes {
namespace {

// Copies through memcpy because a message block may start at any address. Bytes 01 02 03 04 give
// 0x04030201 on either kind of host.
inline uint32_t LoadLe32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return std::endian::native == std::endian::little ? v : __builtin_bswap32(v);
}

// The same bytes 01 02 03 04 give 0x01020304 here, the word order SHA-1 needs.
inline uint32_t LoadBe32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return std::endian::native == std::endian::big ? v : __builtin_bswap32(v);
}

// GCC/Clang vector extensions: plain SSE2 on x86-64 (and NEON elsewhere)
// without naming any instruction set.
using U32x4 = uint32_t __attribute__((vector_size(16)));

struct Vec {
    static constexpr std::size_t kLanes = kPortableLanes;
    // Splat and both block loaders spell out four elements, so another lane count needs them
    // rewritten.
    static_assert(kLanes == 4);
    U32x4 v;

    KELVANE_LANE_INLINE static Vec Splat(uint32_t x) { return {U32x4{x, x, x, x}}; }
    KELVANE_LANE_INLINE static Vec Load(const uint32_t* p) {
        Vec r;
        std::memcpy(&r.v, p, sizeof r.v);
        return r;
    }
    KELVANE_LANE_INLINE static void Store(uint32_t* p, Vec a) { std::memcpy(p, &a.v, sizeof a.v); }
    template <int N>
    KELVANE_LANE_INLINE static Vec Rotl(Vec a) {
        // N must stay within 1 to 31, since a shift by 32 is undefined. The elements are unsigned,
        // so the right shift brings in zeros.
        return {(a.v << N) | (a.v >> (32 - N))};
    }
    KELVANE_LANE_INLINE static Vec Choose(Vec x, Vec y, Vec z) {
        // Where a bit of x is 1, z cancels out and y remains; where it is 0, the mask clears the
        // middle term and z remains.
        return {z.v ^ (x.v & (y.v ^ z.v))};
    }
    KELVANE_LANE_INLINE static Vec Parity(Vec x, Vec y, Vec z) { return {x.v ^ y.v ^ z.v}; }
    KELVANE_LANE_INLINE static Vec Majority(Vec x, Vec y, Vec z) {
        return {(x.v & y.v) | (z.v & (x.v | y.v))};
    }
    // Agrees with the 0x39 truth table of the AVX-512 kernels: x, y, z = 0, 1, 1 gives 1 ^ (0 | 0)
    // = 1.
    KELVANE_LANE_INLINE static Vec Md5I(Vec x, Vec y, Vec z) { return {y.v ^ (x.v | ~z.v)}; }
    // Gathers word i of all four blocks into w[i], so w[2] holds bytes 8 to 11 of each lane's
    // block. All four pointers must be readable, even for an idle lane.
    KELVANE_LANE_INLINE static void LoadBlockLe(const uint8_t* const* p, Vec (&w)[16]) {
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i)
            w[i].v = U32x4{LoadLe32(p[0] + 4 * i), LoadLe32(p[1] + 4 * i), LoadLe32(p[2] + 4 * i),
                           LoadLe32(p[3] + 4 * i)};
    }
    KELVANE_LANE_INLINE static void LoadBlockBe(const uint8_t* const* p, Vec (&w)[16]) {
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i)
            w[i].v = U32x4{LoadBe32(p[0] + 4 * i), LoadBe32(p[1] + 4 * i), LoadBe32(p[2] + 4 * i),
                           LoadBe32(p[3] + 4 * i)};
    }
};

KELVANE_LANE_INLINE Vec operator+(Vec a, Vec b) { return {a.v + b.v}; }
KELVANE_LANE_INLINE Vec operator^(Vec a, Vec b) { return {a.v ^ b.v}; }

#include "checksum/lane_rounds.inl"

}  // namespace

// Word w of lane l sits at state[4 * w + l], the layout RunWordLanes fills and reads back. MD4 and
// MD5 use 16 words of state, SHA-1 20.
void Md4Portable(uint32_t* state, const uint8_t* const* blocks, std::size_t nBlocks) {
    Md4Lanes<Vec>(state, blocks, nBlocks);
}

void Md5Portable(uint32_t* state, const uint8_t* const* blocks, std::size_t nBlocks) {
    Md5Lanes<Vec>(state, blocks, nBlocks);
}

void Sha1Portable(uint32_t* state, const uint8_t* const* blocks, std::size_t nBlocks) {
    Sha1Lanes<Vec>(state, blocks, nBlocks);
}

// Md2Vbmi loads this same table as four 64-byte registers, so its length and order bind both
// kernels. A uint8_t index cannot run past its end.
const uint8_t kMd2Sbox[256] = {
    0x29, 0x2e, 0x43, 0xc9, 0xa2, 0xd8, 0x7c, 0x01, 0x3d, 0x36, 0x54, 0xa1, 0xec, 0xf0, 0x06, 0x13,
    0x62, 0xa7, 0x05, 0xf3, 0xc0, 0xc7, 0x73, 0x8c, 0x98, 0x93, 0x2b, 0xd9, 0xbc, 0x4c, 0x82, 0xca,
    0x1e, 0x9b, 0x57, 0x3c, 0xfd, 0xd4, 0xe0, 0x16, 0x67, 0x42, 0x6f, 0x18, 0x8a, 0x17, 0xe5, 0x12,
    0xbe, 0x4e, 0xc4, 0xd6, 0xda, 0x9e, 0xde, 0x49, 0xa0, 0xfb, 0xf5, 0x8e, 0xbb, 0x2f, 0xee, 0x7a,
    0xa9, 0x68, 0x79, 0x91, 0x15, 0xb2, 0x07, 0x3f, 0x94, 0xc2, 0x10, 0x89, 0x0b, 0x22, 0x5f, 0x21,
    0x80, 0x7f, 0x5d, 0x9a, 0x5a, 0x90, 0x32, 0x27, 0x35, 0x3e, 0xcc, 0xe7, 0xbf, 0xf7, 0x97, 0x03,
    0xff, 0x19, 0x30, 0xb3, 0x48, 0xa5, 0xb5, 0xd1, 0xd7, 0x5e, 0x92, 0x2a, 0xac, 0x56, 0xaa, 0xc6,
    0x4f, 0xb8, 0x38, 0xd2, 0x96, 0xa4, 0x7d, 0xb6, 0x76, 0xfc, 0x6b, 0xe2, 0x9c, 0x74, 0x04, 0xf1,
    0x45, 0x9d, 0x70, 0x59, 0x64, 0x71, 0x87, 0x20, 0x86, 0x5b, 0xcf, 0x65, 0xe6, 0x2d, 0xa8, 0x02,
    0x1b, 0x60, 0x25, 0xad, 0xae, 0xb0, 0xb9, 0xf6, 0x1c, 0x46, 0x61, 0x69, 0x34, 0x40, 0x7e, 0x0f,
    0x55, 0x47, 0xa3, 0x23, 0xdd, 0x51, 0xaf, 0x3a, 0xc3, 0x5c, 0xf9, 0xce, 0xba, 0xc5, 0xea, 0x26,
    0x2c, 0x53, 0x0d, 0x6e, 0x85, 0x28, 0x84, 0x09, 0xd3, 0xdf, 0xcd, 0xf4, 0x41, 0x81, 0x4d, 0x52,
    0x6a, 0xdc, 0x37, 0xc8, 0x6c, 0xc1, 0xab, 0xfa, 0x24, 0xe1, 0x7b, 0x08, 0x0c, 0xbd, 0xb1, 0x4a,
    0x78, 0x88, 0x95, 0x8b, 0xe3, 0x63, 0xe8, 0x6d, 0xe9, 0xcb, 0xd5, 0xfe, 0x3b, 0x00, 0x1d, 0x39,
    0xf2, 0xef, 0xb7, 0x0e, 0x66, 0x58, 0xd0, 0xe4, 0xa6, 0x77, 0x72, 0xf8, 0xeb, 0x75, 0x4b, 0x0a,
    0x31, 0x44, 0x50, 0xb4, 0x8f, 0xed, 0x1f, 0x1a, 0xdb, 0x99, 0x8d, 0x33, 0x9f, 0x11, 0x83, 0x14};

// Byte k of lane l is at x[k * L + l], and likewise in c. Rows 0 to 15 of x and all of c carry
// over between blocks and calls, which lets RunMd2Lanes feed a message in several runs; rows 16 to
// 47 of x are rebuilt for every block.
void Md2Portable(uint8_t* x, uint8_t* c, const uint8_t* const* blocks, std::size_t nBlocks) {
    constexpr std::size_t L = kMd2PortableLanes;
    for (std::size_t n = 0; n < nBlocks; ++n) {
        uint8_t m[16][L];
#pragma GCC unroll 16
        for (std::size_t l = 0; l < L; ++l)
#pragma GCC unroll 16
            for (int j = 0; j < 16; ++j) m[j][l] = blocks[l][16 * n + j];

        // The checksum chain runs per lane, four chains in step.
        uint8_t last[L];
#pragma GCC unroll 16
        // The chain resumes from the checksum's last byte, row 15, as the previous block left it.
        for (std::size_t l = 0; l < L; ++l) last[l] = c[15 * L + l];
#pragma GCC unroll 16
        for (int j = 0; j < 16; ++j)
#pragma GCC unroll 16
            for (std::size_t l = 0; l < L; ++l) {
                // Each byte depends on the one before it in the same lane, so j has to be the
                // outer loop. With c all zero and a first message byte of 0, c[0] becomes
                // kMd2Sbox[0] = 0x29, which then masks the next index. The checksum block passes
                // through here as well, but RunMd2Lanes has copied c to the lane's tail by then.
                c[j * L + l] ^= kMd2Sbox[m[j][l] ^ last[l]];
                last[l] = c[j * L + l];
            }

#pragma GCC unroll 16
        for (int j = 0; j < 16; ++j)
#pragma GCC unroll 16
            for (std::size_t l = 0; l < L; ++l) {
                x[(16 + j) * L + l] = m[j][l];
                // Has to read rows 0 to 15 before the rounds below overwrite them.
                x[(32 + j) * L + l] = uint8_t(m[j][l] ^ x[j * L + l]);
            }
        uint8_t t[L] = {};
#pragma GCC unroll 16
        for (int round = 0; round < 18; ++round) {
#pragma GCC unroll 16
            for (int k = 0; k < 48; ++k)
#pragma GCC unroll 16
                for (std::size_t l = 0; l < L; ++l) {
                    // t is both the previous output and the next index, so the lookups of one lane
                    // cannot overlap; only the other lanes' lookups can fill the wait.
                    x[k * L + l] ^= kMd2Sbox[t[l]];
                    t[l] = x[k * L + l];
                }
#pragma GCC unroll 16
            // Wraps modulo 256, as the cast makes explicit. The sum after round 17 goes unused,
            // because t starts from zero again for the next block.
            for (std::size_t l = 0; l < L; ++l) t[l] = uint8_t(t[l] + round);
        }
    }
}

}  // namespace kelvane::checksum::lanes
