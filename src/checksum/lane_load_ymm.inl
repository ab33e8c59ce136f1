// What the eight-lane ymm kernels share (AVX2 and AVX-512VL at half width):
// loading one 64-byte block of each of eight messages as sixteen words of
// all eight lanes. Included by each of them under its own target attributes,
// after it defines KELVANE_LANE_INLINE.

// Rows r[l] = 8 words of lane l; afterwards r[i] = word i of all 8 lanes.
KELVANE_LANE_INLINE void Transpose8(__m256i (&r)[8]) {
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

// V: a struct of one __m256i, v.
template <class V>
KELVANE_LANE_INLINE void LoadYmmBlockLe(const uint8_t* const* p, V (&w)[16]) {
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

template <class V>
KELVANE_LANE_INLINE void LoadYmmBlockBe(const uint8_t* const* p, V (&w)[16]) {
    const __m256i swap = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3,
                                          2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    LoadYmmBlockLe(p, w);
    for (auto& x : w) x.v = _mm256_shuffle_epi8(x.v, swap);
}
