#pragma once
// Reading a record of a binary file format field by field: every access is
// checked against the end of the bytes, so a damaged length or offset ends
// the read (false) and never reads outside them.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/little_endian.h"

namespace kelvane {

class ByteCursor {
public:
    // The cursor starts at pos (which may lie past the end: nothing is left).
    explicit ByteCursor(std::span<const uint8_t> data, std::size_t pos = 0)
        : m_data(data), m_pos(pos) {}
    explicit ByteCursor(std::string_view data, std::size_t pos = 0)
        : ByteCursor(AsBytes(data), pos) {}

    std::size_t Pos() const { return m_pos; }
    std::size_t Remaining() const { return m_pos <= m_data.size() ? m_data.size() - m_pos : 0; }
    bool Has(std::size_t n) const { return n <= Remaining(); }
    std::span<const uint8_t> Rest() const { return m_data.subspan(m_data.size() - Remaining()); }

    bool Skip(std::size_t n) {
        if (!Has(n)) return false;
        m_pos += n;
        return true;
    }
    // Moves to the next multiple of unit (counted from the start of the
    // bytes); to the end when the padding is cut short.
    void Align(std::size_t unit) {
        if (!Skip((unit - m_pos % unit) % unit)) m_pos = m_data.size();
    }
    bool Take(std::size_t n, std::span<const uint8_t>& out) {
        if (!Has(n)) return false;
        out = m_data.subspan(m_pos, n);
        m_pos += n;
        return true;
    }
    bool U8(uint8_t& v) {
        if (!Has(1)) return false;
        v = m_data[m_pos++];
        return true;
    }
    bool U16(uint16_t& v) { return Load(v, 2, LoadLe16); }
    bool U32(uint32_t& v) { return Load(v, 4, LoadLe32); }
    bool U64(uint64_t& v) { return Load(v, 8, LoadLe64); }
    // The next 32-bit word without moving.
    bool PeekU32(uint32_t& v) const {
        if (!Has(4)) return false;
        v = LoadLe32(m_data.data() + m_pos);
        return true;
    }

private:
    template <typename T, typename L>
    bool Load(T& v, std::size_t n, L load) {
        if (!Has(n)) return false;
        v = T(load(m_data.data() + m_pos));
        m_pos += n;
        return true;
    }

    std::span<const uint8_t> m_data;
    std::size_t m_pos;
};

}  // namespace kelvane
