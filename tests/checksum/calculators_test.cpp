/*
 * Checks the CRC and digest calculators against known texts, and the fast CRC loops against the
 * byte-wise ones. Input reaches a calculator as a byte view, either whole through
 * GetCalculatedString or in pieces through Update or AddBytes, with Finish or the returned
 * register giving the result. A calculator keeps its algorithm and running state between calls, so
 * the tests pick the algorithm first and then pin which calls start afresh and which carry on.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "checksum/crc_calculator.h"
#include "checksum/crc_kernels.h"
#include "checksum/hash_calculator.h"

namespace kelvane {
namespace {

// The view borrows the characters, so the string must outlive it. A C string is taken up to its
// terminating null.
std::span<const uint8_t> Bytes(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

struct CrcCase {
    const char* input;
    const char* crc16;
    const char* crc32;
};

TEST(clsCRC, CheckValuesAndFixedWidthTexts) {
    const CrcCase cases[] = {
        {"123456789", "31C3", "CBF43926"}, {"abc", "9DD6", "352441C2"}, {"", "0000", "00000000"},
        {"aG", "0038", "D5879C2A"},  // CRC-16 0x38: two leading zeros
        {"ae", "0418", "00E7DDCE"},  // CRC-32 below 0x10000000
    };
    clsCRC crc16, crc32;
    crc16.Algorithm(0);
    crc32.Algorithm(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(crc16.GetCalculatedString(Bytes(c.input)), c.crc16);
        EXPECT_EQ(crc32.GetCalculatedString(Bytes(c.input)), c.crc32);
        // Each request starts from a cleared register.
        EXPECT_EQ(crc32.GetCalculatedString(Bytes(c.input)), c.crc32);
    }
}

TEST(clsCRC, AlgorithmSelectionAndRegisters) {
    clsCRC crc;
    EXPECT_EQ(crc.Algorithm(), -1);  // a new calculator computes CRC-32
    // A number that names no algorithm leaves CRC-32 in place, which the getter reports as -1.
    crc.Algorithm(5);
    EXPECT_EQ(crc.Algorithm(), -1);
    // The top bit of 0xCBF43926 is set, so the signed result is negative: -873187034.
    EXPECT_EQ(crc.CalculateBytes(Bytes("123456789")), int32_t(0xCBF43926u));  // signed
    crc.Algorithm(0);
    EXPECT_EQ(crc.Algorithm(), 0);
    EXPECT_EQ(crc.Value(), 0);
    EXPECT_EQ(crc.AddBytes(Bytes("123456789")), 0x31C3);
    EXPECT_EQ(crc.AddBytes({}), 0x31C3);  // no bytes leave the register
    crc.Algorithm(1);
    EXPECT_EQ(crc.Value(), 0);  // register cleared to 0xFFFFFFFF, shown inverted
    crc.Algorithm(0);
    EXPECT_EQ(crc.Value(), 0);

    // Value written sets the raw register: feeding the rest continues from it.
    crc.Algorithm(1);
    crc.CalculateBytes(Bytes("1234"));
    int32_t partial = crc.Value();
    clsCRC other;
    // Value hands out the CRC-32 register inverted but takes it raw, so the partial result has to
    // be inverted back before the other calculator can go on from it.
    other.Value(~partial);
    EXPECT_EQ(other.AddBytes(Bytes("56789")), int32_t(0xCBF43926u));
}

TEST(clsCRC, CustomCrc16TableIsUsed) {
    clsCRC crc;
    crc.Algorithm(0);
    crc.CRC16Setup(crc::Crc16Table());
    EXPECT_EQ(crc.GetCalculatedString(Bytes("123456789")), "31C3");
    // With nothing but zeros to mix in, a register that starts at zero stays there. The result
    // 0000 therefore shows that the given table is used and not the built-in one.
    std::array<uint32_t, 256> zero{};
    crc.CRC16Setup(zero);
    EXPECT_EQ(crc.GetCalculatedString(Bytes("123456789")), "0000");
}

TEST(clsCRC, TablesHaveTheKnownEntries) {
    const auto& t16 = crc::Crc16Table();
    // Entry 1 is the polynomial itself: the index starts at bit 8, seven shifts bring it to bit
    // 15, and the eighth pushes it out and mixes in 0x1021.
    EXPECT_EQ(t16[1], 0x1021u);
    // Entries are 32 bits wide; only the low 16 count for CRC-16, so the rest is masked off.
    EXPECT_EQ(t16[128] & 0xFFFF, 0x9188u);
    EXPECT_EQ(t16[255] & 0xFFFF, 0x1EF0u);
    const auto& t32 = crc::Crc32Table();
    EXPECT_EQ(t32[1], 0x77073096u);
    // The CRC-32 table is bit-reflected, so here the polynomial sits at entry 128: seven right
    // shifts turn 0x80 into 1, and the eighth mixes in 0xEDB88320.
    EXPECT_EQ(t32[128], 0xEDB88320u);
    EXPECT_EQ(t32[255], 0x2D02EF8Du);
}

// The fast loops against the byte loops, at every alignment and length up
// to a few slices, fed in pieces of every size.
TEST(clsCRC, FastLoopsMatchByteLoopsInAnyPieces) {
    std::vector<uint8_t> data(1000);
    // The shifted term keeps the pattern from repeating every 256 bytes: the byte 256 places
    // further on is larger by 32, modulo 256.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 131 + (i >> 3));
    // The largest start and length together end at 8 + 991 = 999, inside the 1000 bytes.
    for (std::size_t start = 0; start < 9; ++start)
        for (std::size_t n : {0, 1, 7, 8, 9, 15, 16, 17, 63, 64, 65, 200, 991}) {
            const uint8_t* p = data.data() + start;
            EXPECT_EQ(crc::Crc16Update(0x1234, p, n),
                      crc::Crc16UpdateTable(0x1234, p, n, crc::Crc16Table()));
            uint32_t ref = crc::Crc32UpdateBytewise(0xFFFFFFFF, p, n);
            EXPECT_EQ(crc::Crc32Update(0xFFFFFFFF, p, n), ref);
            EXPECT_EQ(crc::Crc32UpdateSlicing8(0xFFFFFFFF, p, n), ref);
        }
    for (int algorithm : {0, 1}) {
        clsCRC whole, pieces;
        whole.Algorithm(algorithm);
        pieces.Algorithm(algorithm);
        std::string expected = whole.GetCalculatedString(data);
        for (std::size_t piece = 1; piece <= 17; ++piece) {
            pieces.Clear();
            // The last piece may be short: pieces of 17 bytes cover 986 bytes and leave 14.
            for (std::size_t i = 0; i < data.size(); i += piece)
                pieces.Update(data.data() + i, std::min(piece, data.size() - i));
            EXPECT_EQ(pieces.Finish(), expected) << "piece " << piece;
        }
    }
}

struct DigestCase {
    int32_t algorithm;
    const char* input;
    const char* digest;
};

// Eighty bytes are more than one 64-byte block, so 16 bytes are left for the block that also takes
// the padding.
const char kDigits80[] =
    "12345678901234567890123456789012345678901234567890123456789012345678901234567890";

// The 56-letter input leaves 8 bytes free in its 64-byte block, too few for the padding byte and
// the 8-byte length, so the padding spills into a second block.
TEST(cCrypt, KnownVectors) {
    const DigestCase cases[] = {
        // RFC 1319
        {kCalgMD2, "", "8350e5a3e24c153df2275c9f80692773"},
        {kCalgMD2, "a", "32ec01ec4a6dac72c0ab96fb34c0b5d1"},
        {kCalgMD2, "abc", "da853b0d3f88d99b30283a69e6ded6bb"},
        {kCalgMD2, "message digest", "ab4f496bfb2a530b219ff33031fe06b0"},
        {kCalgMD2, kDigits80, "d5976f79d83d3a0dc9806c3c66f3efd8"},
        // RFC 1320
        {kCalgMD4, "", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {kCalgMD4, "abc", "a448017aaf21d8525fc10ae87aa6729d"},
        {kCalgMD4, "message digest", "d9130a8164549fe818874806e1c7014b"},
        {kCalgMD4, kDigits80, "e33b4ddc9c38f2199c3e7b164fcc0536"},
        // RFC 1321
        {kCalgMD5, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {kCalgMD5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {kCalgMD5, kDigits80, "57edf4a22be3c955ac49da2e2107b67a"},
        // FIPS 180-1
        {kCalgSHA, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {kCalgSHA, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {kCalgSHA, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        // FIPS 180-2
        {kCalgSHA256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {kCalgSHA256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {kCalgSHA256, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.algorithm) + " " + c.input);
        cCrypt crypt;
        ASSERT_TRUE(crypt.EncryptionAlgorithm(c.algorithm));
        EXPECT_EQ(crypt.EncryptionAlgorithm(), c.algorithm);
        EXPECT_EQ(crypt.GetCalculatedString(Bytes(c.input)), c.digest);
        EXPECT_EQ(crypt.GetCalculatedString(Bytes(c.input)), c.digest);  // fresh hash each time
    }
}

TEST(cCrypt, MillionAsStreamedEqualsPublishedDigest) {
    cCrypt crypt;
    crypt.EncryptionAlgorithm(kCalgSHA);
    std::string block(1000, 'a');
    // 1000 bytes are 15 blocks of 64 and 40 bytes over, so a partial block has to be carried from
    // one Update to the next.
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(crypt.Update(Bytes(block).data(), block.size()));
    EXPECT_EQ(crypt.Finish(), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    EXPECT_EQ(crypt.GetDigestedData(), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(cCrypt, FailuresGiveTheEmptyText) {
    cCrypt crypt;
    EXPECT_EQ(crypt.GetDigestedData(), "");  // no hash yet
    // A refused algorithm leaves nothing to hash with: the text comes back empty and Update
    // reports false.
    EXPECT_FALSE(crypt.EncryptionAlgorithm(32773));
    EXPECT_EQ(crypt.GetCalculatedString(Bytes("abc")), "");
    EXPECT_FALSE(crypt.Update(Bytes("abc").data(), 3));
    crypt.EncryptionAlgorithm(kCalgMD5);
    // Closing drops the hash, so even a valid algorithm has no digest to give afterwards.
    crypt.CloseHash();
    EXPECT_EQ(crypt.GetDigestedData(), "");
}

}  // namespace
}  // namespace kelvane
