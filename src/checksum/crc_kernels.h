#pragma once
// The CRC update loops. Registers are raw (no final inversion applied), so
// a stream can be fed in pieces of any size.
#include <array>
#include <cstddef>
#include <cstdint>

namespace kelvane::crc {

// Most-significant-bit-first table of the CCITT polynomial 0x1021.
const std::array<uint32_t, 256>& Crc16Table();
// The reflected table of 0xEDB88320.
const std::array<uint32_t, 256>& Crc32Table();

// CRC-16/XMODEM register update, slicing-by-16.
uint16_t Crc16Update(uint16_t reg, const uint8_t* data, std::size_t n);
// Byte at a time through any 256-entry table (low 16 bits used).
uint16_t Crc16UpdateTable(uint16_t reg, const uint8_t* data, std::size_t n,
                          const std::array<uint32_t, 256>& table);

// CRC-32/ISO-HDLC register update (register = value before inversion).
// Carry-less multiply through libdeflate where the processor has it.
uint32_t Crc32Update(uint32_t reg, const uint8_t* data, std::size_t n);
// The table loops, kept for the benchmarks that chose between them.
uint32_t Crc32UpdateBytewise(uint32_t reg, const uint8_t* data, std::size_t n);
uint32_t Crc32UpdateSlicing8(uint32_t reg, const uint8_t* data, std::size_t n);

}  // namespace kelvane::crc
