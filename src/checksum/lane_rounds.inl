// The MD4, MD5 and SHA-1 rounds written once over a lane vector type V.
// Included by each kernel file inside an unnamed namespace, after it defines
// KELVANE_LANE_TARGET / KELVANE_LANE_INLINE (the instruction set attributes) and
// its V, so every instantiation is compiled for that file's instruction set.
//
// V provides: kLanes, Splat, Load/Store of kLanes words, + ^ & |, Rotl<n>,
// Choose (x ? y : z bitwise), Parity, Majority, Md5I (y ^ (x | ~z)), and
// LoadBlockLe / LoadBlockBe giving the 16 words of every lane's block.
// Steps are template-unrolled so the rotating state stays in registers.
// Needs <array> and <utility>, included by the including file at file scope.

inline constexpr std::array<uint32_t, 64> kMd5K = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

inline constexpr std::array<int, 64> kMd5Shift = {
    7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
    14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
    4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};

inline constexpr std::array<int, 64> kMd5Word = {
    0,  1,  2,  3,  4, 5, 6,  7, 8,  9,  10, 11, 12, 13, 14, 15, 1, 6,  11, 0, 5, 10,
    15, 4,  9,  14, 3, 8, 13, 2, 7,  12, 5,  8,  11, 14, 1,  4,  7, 10, 13, 0, 3, 6,
    9,  12, 15, 2,  0, 7, 14, 5, 12, 3,  10, 1,  8,  15, 6,  13, 4, 11, 2,  9};

inline constexpr std::array<int, 48> kMd4Shift = {
    3, 7, 11, 19, 3, 7, 11, 19, 3, 7, 11, 19, 3, 7, 11, 19, 3, 5, 9,  13, 3, 5, 9,  13,
    3, 5, 9,  13, 3, 5, 9,  13, 3, 9, 11, 15, 3, 9, 11, 15, 3, 9, 11, 15, 3, 9, 11, 15};

inline constexpr std::array<int, 48> kMd4Word = {
    0, 1, 2,  3,  4, 5, 6,  7,  8, 9, 10, 11, 12, 13, 14, 15, 0, 4, 8, 12, 1, 5,  9, 13,
    2, 6, 10, 14, 3, 7, 11, 15, 0, 8, 4,  12, 2,  10, 6,  14, 1, 9, 5, 13, 3, 11, 7, 15};

template <class V>
struct SplatTable {
    alignas(64) uint32_t k[64][V::kLanes];
};

template <class V>
constexpr SplatTable<V> Splat64(const std::array<uint32_t, 64>& k) {
    SplatTable<V> t{};
    for (std::size_t i = 0; i < 64; ++i)
        for (std::size_t l = 0; l < V::kLanes; ++l) t.k[i][l] = k[i];
    return t;
}

template <class V>
inline constexpr SplatTable<V> kMd5KLanes = Splat64<V>(kMd5K);

// Step I updates the register that plays "a" in it; the roles rotate by one
// register per step.
template <std::size_t I, class V>
KELVANE_LANE_INLINE void Md5Step(V (&s)[4], const V (&w)[16]) {
    constexpr int a = (64 - I) % 4, b = (a + 1) % 4, c = (a + 2) % 4, d = (a + 3) % 4;
    V f;
    if constexpr (I < 16) {
        f = V::Choose(s[b], s[c], s[d]);
    } else if constexpr (I < 32) {
        f = V::Choose(s[d], s[b], s[c]);
    } else if constexpr (I < 48) {
        f = V::Parity(s[b], s[c], s[d]);
    } else {
        f = V::Md5I(s[b], s[c], s[d]);
    }
    // The constant comes from a table of whole vectors: a memory operand of
    // the add instead of a broadcast per step.
    s[a] = s[b] +
           V::template Rotl<kMd5Shift[I]>(s[a] + f + V::Load(kMd5KLanes<V>.k[I]) + w[kMd5Word[I]]);
}

template <std::size_t I, class V>
KELVANE_LANE_INLINE void Md4Step(V (&s)[4], const V (&w)[16]) {
    constexpr int a = (48 - I) % 4, b = (a + 1) % 4, c = (a + 2) % 4, d = (a + 3) % 4;
    V f;
    if constexpr (I < 16) {
        f = V::Choose(s[b], s[c], s[d]);
    } else if constexpr (I < 32) {
        f = V::Majority(s[b], s[c], s[d]) + V::Splat(0x5a827999);
    } else {
        f = V::Parity(s[b], s[c], s[d]) + V::Splat(0x6ed9eba1);
    }
    s[a] = V::template Rotl<kMd4Shift[I]>(s[a] + f + w[kMd4Word[I]]);
}

template <std::size_t I, class V>
KELVANE_LANE_INLINE void Sha1Step(V (&s)[5], V (&w)[16]) {
    constexpr int a = (80 - I) % 5, b = (a + 1) % 5, c = (a + 2) % 5, d = (a + 3) % 5,
                  e = (a + 4) % 5;
    // The schedule is kept as a 16-word window, rewritten in place.
    if constexpr (I >= 16) {
        w[I % 16] = V::template Rotl<1>(
            V::Parity(w[(I - 3) % 16], w[(I - 8) % 16], w[(I - 14) % 16]) ^ w[I % 16]);
    }
    V f;
    uint32_t k;
    if constexpr (I < 20) {
        f = V::Choose(s[b], s[c], s[d]);
        k = 0x5a827999;
    } else if constexpr (I < 40) {
        f = V::Parity(s[b], s[c], s[d]);
        k = 0x6ed9eba1;
    } else if constexpr (I < 60) {
        f = V::Majority(s[b], s[c], s[d]);
        k = 0x8f1bbcdc;
    } else {
        f = V::Parity(s[b], s[c], s[d]);
        k = 0xca62c1d6;
    }
    s[e] = s[e] + V::template Rotl<5>(s[a]) + f + V::Splat(k) + w[I % 16];
    s[b] = V::template Rotl<30>(s[b]);
}

template <class V, std::size_t... I>
KELVANE_LANE_INLINE void Md5Steps(V (&s)[4], const V (&w)[16], std::index_sequence<I...>) {
    (Md5Step<I>(s, w), ...);
}

template <class V, std::size_t... I>
KELVANE_LANE_INLINE void Md4Steps(V (&s)[4], const V (&w)[16], std::index_sequence<I...>) {
    (Md4Step<I>(s, w), ...);
}

template <class V, std::size_t... I>
KELVANE_LANE_INLINE void Sha1Steps(V (&s)[5], V (&w)[16], std::index_sequence<I...>) {
    (Sha1Step<I>(s, w), ...);
}

template <class V>
KELVANE_LANE_INLINE void AdvanceLanes(const uint8_t** p) {
#pragma GCC unroll 16
    for (std::size_t l = 0; l < V::kLanes; ++l) p[l] += 64;
}

template <class V>
KELVANE_LANE_TARGET void Md5Lanes(uint32_t* state, const uint8_t* const* blocks,
                                  std::size_t nBlocks) {
    constexpr std::size_t L = V::kLanes;
    const uint8_t* p[L];
#pragma GCC unroll 16
    for (std::size_t l = 0; l < L; ++l) p[l] = blocks[l];
    for (std::size_t n = 0; n < nBlocks; ++n) {
        V w[16];
        V::LoadBlockLe(p, w);
        V s[4];
#pragma GCC unroll 16
        for (int i = 0; i < 4; ++i) s[i] = V::Load(state + i * L);
        Md5Steps(s, w, std::make_index_sequence<64>());
#pragma GCC unroll 16
        for (int i = 0; i < 4; ++i) V::Store(state + i * L, V::Load(state + i * L) + s[i]);
        AdvanceLanes<V>(p);
    }
}

template <class V>
KELVANE_LANE_TARGET void Md4Lanes(uint32_t* state, const uint8_t* const* blocks,
                                  std::size_t nBlocks) {
    constexpr std::size_t L = V::kLanes;
    const uint8_t* p[L];
#pragma GCC unroll 16
    for (std::size_t l = 0; l < L; ++l) p[l] = blocks[l];
    for (std::size_t n = 0; n < nBlocks; ++n) {
        V w[16];
        V::LoadBlockLe(p, w);
        V s[4];
#pragma GCC unroll 16
        for (int i = 0; i < 4; ++i) s[i] = V::Load(state + i * L);
        Md4Steps(s, w, std::make_index_sequence<48>());
#pragma GCC unroll 16
        for (int i = 0; i < 4; ++i) V::Store(state + i * L, V::Load(state + i * L) + s[i]);
        AdvanceLanes<V>(p);
    }
}

template <class V>
KELVANE_LANE_TARGET void Sha1Lanes(uint32_t* state, const uint8_t* const* blocks,
                                   std::size_t nBlocks) {
    constexpr std::size_t L = V::kLanes;
    const uint8_t* p[L];
#pragma GCC unroll 16
    for (std::size_t l = 0; l < L; ++l) p[l] = blocks[l];
    for (std::size_t n = 0; n < nBlocks; ++n) {
        V w[16];
        V::LoadBlockBe(p, w);
        V s[5];
#pragma GCC unroll 16
        for (int i = 0; i < 5; ++i) s[i] = V::Load(state + i * L);
        Sha1Steps(s, w, std::make_index_sequence<80>());
// After 80 steps (a multiple of 5) the roles are back in their slots.
#pragma GCC unroll 16
        for (int i = 0; i < 5; ++i) V::Store(state + i * L, V::Load(state + i * L) + s[i]);
        AdvanceLanes<V>(p);
    }
}
