/*
 * Keeps a running CRC-16 or CRC-32 and gives it as a signed number or hexadecimal text. Strings,
 * byte spans and files all end in Update, which hands the bytes to a crc kernel and stores the raw
 * register back. The final CRC-32 inversion is applied only when Value() reads the register, so
 * more bytes can follow after a result was taken.
 */
#include "checksum/crc_calculator.h"

#include <cstdio>
#include <vector>

#include "checksum/crc_kernels.h"
#include "os/file_reader.h"
#include "os/locale_text.h"

namespace kelvane {

clsCRC::clsCRC() { Algorithm(1); }

// The tables are shared by every instance and built once (crc_kernels), so
// there is nothing further to prepare on selection.
void clsCRC::Algorithm(int32_t algorithm) {
    m_crc32 = algorithm != 0;
    Clear();
}

// A table set by CRC16Setup stays in force; only the registers return to their start values.
void clsCRC::Clear() {
    m_crc16Register = 0;
    m_crc32Register = 0xFFFFFFFF;
}

void clsCRC::Update(const uint8_t* data, std::size_t n) {
    if (n == 0) return;
    if (m_crc32) {
        m_crc32Register = crc::Crc32Update(m_crc32Register, data, n);
    } else if (m_customCrc16Table) {
        m_crc16Register =
            crc::Crc16UpdateTable(uint16_t(m_crc16Register), data, n, *m_customCrc16Table);
    } else {
        m_crc16Register = crc::Crc16Update(uint16_t(m_crc16Register), data, n);
    }
}

int32_t clsCRC::AddBytes(std::span<const uint8_t> bytes) {
    Update(bytes.data(), bytes.size());
    return Value();
}

int32_t clsCRC::Value() const {
    if (m_crc32) return int32_t(m_crc32Register ^ 0xFFFFFFFFu);
    return int32_t(m_crc16Register & 0xFFFF);
}

// The value is taken as a raw register: after Value(0) on CRC-32, Value() reads back -1.
void clsCRC::Value(int32_t value) {
    if (m_crc32)
        m_crc32Register = uint32_t(value);
    else
        m_crc16Register = uint32_t(value);
}

int32_t clsCRC::CalculateBytes(std::span<const uint8_t> bytes) {
    Clear();
    return AddBytes(bytes);
}

std::string clsCRC::Finish() const {
    char text[9];
    // Eight digits and the terminator fill text exactly; the mask in Value() keeps CRC-16 within
    // four.
    if (m_crc32)
        std::snprintf(text, sizeof text, "%08X", unsigned(uint32_t(Value())));
    else
        std::snprintf(text, sizeof text, "%04X", unsigned(Value()));
    return text;
}

std::string clsCRC::GetCalculatedString(std::span<const uint8_t> bytes) {
    CalculateBytes(bytes);
    return Finish();
}

namespace {
// The span borrows the string's storage, so a temporary string must be consumed in the same
// expression, as both callers do.
std::span<const uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}
}  // namespace

int32_t clsCRC::AddString(std::string_view text) {
    return AddBytes(Bytes(os::ToSystemCodePage(text)));
}

int32_t clsCRC::CalculateString(std::string_view text) {
    return CalculateBytes(Bytes(os::ToSystemCodePage(text)));
}

Result<std::optional<int32_t>> clsCRC::CalculateFile(const std::string& path) {
    auto reader = os::FileReader::OpenRegular(path);
    if (!reader) return reader.error();
    // Clearing only after the open succeeds leaves a running checksum intact when the path cannot
    // be opened.
    Clear();
    std::vector<uint8_t> block(1 << 20);
    uint64_t total = 0;
    for (;;) {
        auto got = reader->Read(block.data(), block.size());
        if (!got) return got.error();
        if (got.value() == 0) break;
        Update(block.data(), got.value());
        total += got.value();
    }
    if (total == 0) return std::optional<int32_t>();
    return std::optional<int32_t>(Value());
}

void clsCRC::CRC16Setup(const std::array<uint32_t, 256>& table) { m_customCrc16Table = table; }

}  // namespace kelvane
