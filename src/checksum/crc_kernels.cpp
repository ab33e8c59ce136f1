/*
 * Computes raw CRC registers over runs of bytes; callers chain calls by passing each result into
 * the next. The base tables are built from their polynomials on first use, and the slicing tables
 * are derived from them. CRC-16 runs on the sliced tables, or byte by byte when the caller brings
 * its own table. Crc32Update hands its work to libdeflate, while the two CRC-32 table loops reach
 * the same register without it.
 */
#include "checksum/crc_kernels.h"

#include <libdeflate.h>

#include <bit>
#include <cstring>

namespace kelvane::crc {
namespace {

struct Crc16Tables {
    std::array<std::array<uint16_t, 256>, 16> t{};
    Crc16Tables() {
        const auto& base = Crc16Table();
        for (int i = 0; i < 256; ++i) t[0][i] = uint16_t(base[i]);
        // t[k][i]: byte i followed by k zero bytes.
        for (int k = 1; k < 16; ++k)
            for (int i = 0; i < 256; ++i) {
                uint16_t prev = t[k - 1][i];
                // Appends one zero byte to the previous entry: t[1][1] starts from prev 0x1021 and
                // becomes 0x2100 ^ t[0][0x10] = 0x2100 ^ 0x1231 = 0x3331.
                t[k][i] = uint16_t((prev << 8) ^ t[0][prev >> 8]);
            }
    }
};

struct Crc32Tables {
    std::array<std::array<uint32_t, 256>, 8> t{};
    Crc32Tables() {
        t[0] = Crc32Table();
        for (int k = 1; k < 8; ++k)
            for (int i = 0; i < 256; ++i) {
                uint32_t prev = t[k - 1][i];
                t[k][i] = (prev >> 8) ^ t[0][prev & 0xFF];
            }
    }
};

const Crc16Tables& Slices16() {
    // A function-local static is built once even when several threads arrive together, and is only
    // read afterwards.
    static const Crc16Tables tables;
    return tables;
}

const Crc32Tables& Slices32() {
    static const Crc32Tables tables;
    return tables;
}

}  // namespace

const std::array<uint32_t, 256>& Crc16Table() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t crc = 0, c = i << 8;
            for (int j = 0; j < 8; ++j) {
                // crc is not cut to 16 bits, so entries can carry stray bits above bit 15: entry
                // 0x10 ends as 0x11231. Code using the table must mask or narrow it, here to
                // 0x1231.
                crc = ((crc ^ c) & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
                c <<= 1;
            }
            t[i] = crc;
        }
        return t;
    }();
    return table;
}

const std::array<uint32_t, 256>& Crc32Table() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int j = 0; j < 8; ++j) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

uint16_t Crc16UpdateTable(uint16_t reg, const uint8_t* data, std::size_t n,
                          const std::array<uint32_t, 256>& table) {
    uint32_t r = reg;
    for (std::size_t i = 0; i < n; ++i) {
        uint32_t index = ((r >> 8) ^ data[i]) & 0xFF;
        r = (table[index] & 0xFFFF) ^ ((r & 0xFF) << 8);
    }
    return uint16_t(r);
}

uint16_t Crc16Update(uint16_t reg, const uint8_t* data, std::size_t n) {
    const auto& t = Slices16().t;
    uint32_t r = reg;
    // Sixteen bytes a step: the register meets the first two, the tables
    // carry each byte through the zero bytes that follow it.
    while (n >= 16) {
        const uint8_t* d = data;
        // d[0] has fifteen bytes after it, hence t[15]; d[15] has none, hence t[0]. The uint16_t
        // entries keep r below 0x10000, so r >> 8 stays a valid index.
        r = t[15][d[0] ^ (r >> 8)] ^ t[14][d[1] ^ (r & 0xFF)] ^ t[13][d[2]] ^ t[12][d[3]] ^
            t[11][d[4]] ^ t[10][d[5]] ^ t[9][d[6]] ^ t[8][d[7]] ^ t[7][d[8]] ^ t[6][d[9]] ^
            t[5][d[10]] ^ t[4][d[11]] ^ t[3][d[12]] ^ t[2][d[13]] ^ t[1][d[14]] ^ t[0][d[15]];
        data += 16;
        n -= 16;
    }
    // Runs at most once, since fewer than sixteen bytes are left: 31 bytes go as 16, 8 and 7
    // single ones.
    while (n >= 8) {
        uint32_t b0 = data[0] ^ (r >> 8), b1 = data[1] ^ (r & 0xFF);
        r = t[7][b0] ^ t[6][b1] ^ t[5][data[2]] ^ t[4][data[3]] ^ t[3][data[4]] ^ t[2][data[5]] ^
            t[1][data[6]] ^ t[0][data[7]];
        data += 8;
        n -= 8;
    }
    while (n--) r = t[0][((r >> 8) ^ *data++) & 0xFF] ^ ((r & 0xFF) << 8);
    return uint16_t(r);
}

uint32_t Crc32UpdateBytewise(uint32_t reg, const uint8_t* data, std::size_t n) {
    const auto& t = Crc32Table();
    for (std::size_t i = 0; i < n; ++i) reg = (reg >> 8) ^ t[(reg ^ data[i]) & 0xFF];
    return reg;
}

uint32_t Crc32UpdateSlicing8(uint32_t reg, const uint8_t* data, std::size_t n) {
    // The word loads below rely on byte 0 landing in the low bits, so other byte orders take the
    // byte loop.
    if constexpr (std::endian::native != std::endian::little)
        return Crc32UpdateBytewise(reg, data, n);
    const auto& t = Slices32().t;
    while (n >= 8) {
        uint32_t lo, hi;
        std::memcpy(&lo, data, 4);
        std::memcpy(&hi, data + 4, 4);
        lo ^= reg;  // little-endian machines: byte 0 meets the register's low byte
        reg = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
              t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
        data += 8;
        n -= 8;
    }
    return Crc32UpdateBytewise(reg, data, n);
}

uint32_t Crc32Update(uint32_t reg, const uint8_t* data, std::size_t n) {
    // libdeflate_crc32 answers a null buffer with its initial value 0, which would turn a running
    // register into 0xFFFFFFFF.
    if (n == 0) return reg;
    // libdeflate takes and returns the inverted value.
    return ~libdeflate_crc32(~reg, data, n);
}

}  // namespace kelvane::crc
