#pragma once
// CRC-16/XMODEM and CRC-32/ISO-HDLC over bytes, as fixed-width upper-case
// hexadecimal texts ("31C3", "CBF43926" for the bytes "123456789").
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"

namespace kelvane {

class clsCRC {
public:
    // A new calculator selects CRC-32.
    clsCRC();

    // 0 selects CRC-16, any other value CRC-32; the registers are cleared.
    void Algorithm(int32_t algorithm);
    // 0 for CRC-16, -1 for CRC-32.
    int32_t Algorithm() const { return m_crc32 ? -1 : 0; }

    // CRC-16 register 0, CRC-32 register 0xFFFFFFFF.
    void Clear();
    // Feeds every byte into the selected register; no bytes leave it as it is.
    int32_t AddBytes(std::span<const uint8_t> bytes);
    // CRC-16: the register's low 16 bits; CRC-32: the inverted register, signed.
    int32_t Value() const;
    // Sets the selected register directly (no inversion).
    void Value(int32_t value);
    int32_t CalculateBytes(std::span<const uint8_t> bytes);
    // The checksum of bytes from a cleared register: 4 digits for CRC-16,
    // 8 for CRC-32 (the 32-bit pattern of a negative value).
    std::string GetCalculatedString(std::span<const uint8_t> bytes);

    // The text converted to the system code page, then AddBytes or CalculateBytes.
    int32_t AddString(std::string_view text);
    int32_t CalculateString(std::string_view text);
    // The whole file's checksum; nullopt for a file of length 0, the
    // platform's error when it cannot be read.
    Result<std::optional<int32_t>> CalculateFile(const std::string& path);
    // Replaces the CRC-16 table; later CRC-16 bytes go through it.
    void CRC16Setup(const std::array<uint32_t, 256>& table);

    // Streaming: Clear, Update block by block, then Finish gives the text.
    void Update(const uint8_t* data, std::size_t n);
    std::string Finish() const;

private:
    bool m_crc32 = true;
    uint32_t m_crc16Register = 0;  // low 16 bits meaningful
    uint32_t m_crc32Register = 0xFFFFFFFF;
    std::optional<std::array<uint32_t, 256>> m_customCrc16Table;
};

}  // namespace kelvane
