/*
 * Checks 128-bit sums and their decimal text, including carries out of the low 64 bits.
 */
#include "core/uint128.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

TEST(UInt128, SumsPastSixtyFourBitsInDecimal) {
    const uint64_t max = ~uint64_t(0);
    struct Case {
        UInt128 value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {7, "7"},
        {1000000000, "1000000000"},
        {999999999, "999999999"},
        {max, "18446744073709551615"},
        {UInt128(max) + 1, "18446744073709551616"},
        {UInt128(max) + UInt128(max), "36893488147419103230"},
        {UInt128(1, 0), "18446744073709551616"},
        {UInt128(max, max), "340282366920938463463374607431768211455"},
    };
    for (const auto& c : cases) EXPECT_EQ(ToDecimal(c.value), c.text) << c.text;
    UInt128 sum;
    // Starting from zero, the second and third additions each carry: 3 * (2^64 - 1) = 2 * 2^64 +
    // (2^64 - 3), hence high 2 and low max - 2.
    for (int i = 0; i < 3; ++i) sum += max;
    EXPECT_EQ(sum, UInt128(2, max - 2));
}

}  // namespace
}  // namespace kelvane
