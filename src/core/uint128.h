#pragma once
// An unsigned 128-bit count, for sums of 64-bit sizes (the folder totals):
// no real tree can pass it, so no total is ever cut or wrapped. Only what
// such sums need: adding and the decimal text.
#include <cstdint>
#include <string>

namespace kelvane {

class UInt128 {
public:
    constexpr UInt128() = default;
    constexpr UInt128(uint64_t low) : m_low(low) {}  // NOLINT: a size is a count
    constexpr UInt128(uint64_t high, uint64_t low) : m_high(high), m_low(low) {}

    constexpr UInt128& operator+=(UInt128 other) {
        const uint64_t low = m_low + other.m_low;
        m_high += other.m_high + (low < m_low ? 1 : 0);
        m_low = low;
        return *this;
    }
    friend constexpr UInt128 operator+(UInt128 a, UInt128 b) { return a += b; }
    friend constexpr bool operator==(UInt128 a, UInt128 b) = default;

    constexpr uint64_t High() const { return m_high; }
    constexpr uint64_t Low() const { return m_low; }

private:
    uint64_t m_high = 0;
    uint64_t m_low = 0;
};

// The decimal digits, without leading zeros ("0" for zero).
std::string ToDecimal(UInt128 value);

}  // namespace kelvane
