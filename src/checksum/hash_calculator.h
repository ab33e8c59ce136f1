#pragma once
// MD2, MD4, MD5, SHA-1 and SHA-256 digests as lower-case hexadecimal texts.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kelvane {

// Algorithm identifiers, as stored with the heads.
inline constexpr int32_t kCalgMD2 = 32769;
inline constexpr int32_t kCalgMD4 = 32770;
inline constexpr int32_t kCalgMD5 = 32771;
inline constexpr int32_t kCalgSHA = 32772;
inline constexpr int32_t kCalgSHA256 = 32780;

// A digest's bytes as the text the lists show: lower-case hexadecimal.
std::string DigestText(std::span<const uint8_t> digest);

class cCrypt {
public:
    cCrypt() = default;

    // Stores the identifier and starts a fresh hash. Returns false when the
    // identifier names no digest (no hash is then held).
    bool EncryptionAlgorithm(int32_t algorithm);
    int32_t EncryptionAlgorithm() const { return m_algorithm; }

    // The digest text of bytes, or the empty text when it cannot be computed.
    std::string GetCalculatedString(std::span<const uint8_t> bytes);

    // A fresh hash of the current algorithm (false: none could be made).
    bool CreateHash();
    void CloseHash();
    // A fresh hash over bytes, in one piece (zero bytes are a valid input).
    bool HashDigest(std::span<const uint8_t> bytes);
    // The text of the current hash's value; empty when no hash is held. The
    // value stays readable until the next hash starts.
    std::string GetDigestedData();
    // HashDigest over the whole file; a file of length 0 or one that cannot
    // be read changes nothing. Returns false on a read failure.
    bool HashDigestFile(const std::string& path);

    // Streaming: CreateHash, Update block by block, then Finish gives the
    // text (empty on failure).
    bool Update(const uint8_t* data, std::size_t n);
    std::string Finish() { return GetDigestedData(); }

    // The text of the last failure, for diagnostics; never shown to users.
    const std::string& LastError() const { return m_lastError; }

private:
    enum class State { None, Open, Done };
    int32_t m_algorithm = 0;
    const void* m_hash = nullptr;  // nettle_hash of m_algorithm
    State m_state = State::None;
    alignas(16) unsigned char m_context[256];
    std::string m_digest;
    std::string m_lastError;
};

}  // namespace kelvane
