/*
 * Turns a 128-bit count into decimal text by repeated long division, nine digits per pass.
 */
#include "core/uint128.h"

namespace kelvane {

std::string ToDecimal(UInt128 value) {
    // Four 32-bit limbs, most significant first, divided by 10^9 per pass:
    // each step's dividend stays below 10^9 * 2^32 < 2^62.
    uint32_t limbs[4] = {uint32_t(value.High() >> 32), uint32_t(value.High()),
                         uint32_t(value.Low() >> 32), uint32_t(value.Low())};
    constexpr uint32_t kChunk = 1000000000;
    uint32_t chunks[5];  // 10^45 > 2^128
    int n = 0;
    for (;;) {
        uint64_t rest = 0;
        bool zero = true;
        for (uint32_t& limb : limbs) {
            // rest is below 10^9, so the quotient fits back into its 32-bit limb.
            const uint64_t d = (rest << 32) | limb;
            limb = uint32_t(d / kChunk);
            rest = d % kChunk;
            zero = zero && limb == 0;
        }
        // Least significant chunk first; zero still stores one, so chunks[n - 1] exists.
        chunks[n++] = uint32_t(rest);
        if (zero) break;
    }
    std::string out = std::to_string(chunks[n - 1]);
    for (int i = n - 2; i >= 0; --i) {
        const std::string part = std::to_string(chunks[i]);
        // Inner chunks need their leading zeros: 5000000007 gives chunks 7 and 5, joined as "5"
        // and "000000007".
        out.append(9 - part.size(), '0').append(part);
    }
    return out;
}

}  // namespace kelvane
