/*
 * Computes one digest at a time through nettle's table of function pointers, and turns it into
 * hexadecimal text. CreateHash picks the table entry and opens the context, Update feeds it, and
 * GetDigestedData closes it and keeps the text. m_state guards that order: bytes are accepted only
 * while Open, and a finished value can be read repeatedly until the next CreateHash or CloseHash.
 */
#include "checksum/hash_calculator.h"

#include <nettle/md2.h>
#include <nettle/md4.h>
#include <nettle/md5.h>
#include <nettle/nettle-meta.h>
#include <nettle/sha1.h>
#include <nettle/sha2.h>

#include <vector>

#include "os/file_reader.h"

namespace kelvane {
namespace {

const nettle_hash* HashOf(int32_t algorithm) {
    switch (algorithm) {
        case kCalgMD2:
            return &nettle_md2;
        case kCalgMD4:
            return &nettle_md4;
        case kCalgMD5:
            return &nettle_md5;
        case kCalgSHA:
            return &nettle_sha1;
        case kCalgSHA256:
            return &nettle_sha256;
        default:
            return nullptr;
    }
}

// m_context is raw storage of 256 bytes that nettle's init fills in place, so a digest added to
// HashOf needs its context checked here too.
static_assert(sizeof(md2_ctx) <= 256 && sizeof(md4_ctx) <= 256 && sizeof(md5_ctx) <= 256 &&
              sizeof(sha1_ctx) <= 256 && sizeof(sha256_ctx) <= 256);

const nettle_hash* Nettle(const void* p) { return static_cast<const nettle_hash*>(p); }

}  // namespace

std::string DigestText(std::span<const uint8_t> digest) {
    static const char digits[] = "0123456789abcdef";
    std::string text(2 * digest.size(), '0');
    for (std::size_t i = 0; i < digest.size(); ++i) {
        // High half first: the byte 0x2e becomes "2e".
        text[2 * i] = digits[digest[i] >> 4];
        text[2 * i + 1] = digits[digest[i] & 15];
    }
    return text;
}

bool cCrypt::EncryptionAlgorithm(int32_t algorithm) {
    m_algorithm = algorithm;
    return CreateHash();
}

bool cCrypt::CreateHash() {
    // Closing first means an unknown identifier leaves neither an open hash nor an old digest.
    CloseHash();
    m_hash = HashOf(m_algorithm);
    if (!m_hash) {
        m_lastError = "ハッシュの作成に失敗しました。";
        return false;
    }
    Nettle(m_hash)->init(m_context);
    m_state = State::Open;
    return true;
}

void cCrypt::CloseHash() {
    m_state = State::None;
    m_digest.clear();
}

bool cCrypt::Update(const uint8_t* data, std::size_t n) {
    if (m_state != State::Open) {
        m_lastError = "ハッシュ値の計算に失敗しました。";
        return false;
    }
    // An empty span may carry a null pointer, so nothing is passed on.
    if (n) Nettle(m_hash)->update(m_context, n, data);
    return true;
}

bool cCrypt::HashDigest(std::span<const uint8_t> bytes) {
    return CreateHash() && Update(bytes.data(), bytes.size());
}

std::string cCrypt::GetDigestedData() {
    if (m_state == State::None) return {};
    if (m_state == State::Open) {
        const nettle_hash* h = Nettle(m_hash);
        uint8_t value[64];
        // nettle resets the context as it writes the digest, so the text is kept for later calls.
        h->digest(m_context, h->digest_size, value);
        m_digest = DigestText({value, h->digest_size});
        m_state = State::Done;
    }
    return m_digest;
}

std::string cCrypt::GetCalculatedString(std::span<const uint8_t> bytes) {
    if (!HashDigest(bytes)) return {};
    return GetDigestedData();
}

bool cCrypt::HashDigestFile(const std::string& path) {
    if (m_state == State::None) return false;
    auto reader = os::FileReader::OpenRegular(path);
    if (!reader) return false;
    if (reader->Size() == 0) return true;
    // Fed in blocks rather than from one buffer of the whole file; a read
    // failure leaves no hash, so no value of a part of the file is given.
    std::vector<uint8_t> block(1 << 20);
    // Cannot fail here: a state other than None means m_algorithm has already named a digest.
    CreateHash();
    for (;;) {
        auto got = reader->Read(block.data(), block.size());
        if (!got) {
            CloseHash();
            m_lastError = "ハッシュ値の計算に失敗しました。";
            return false;
        }
        // End of file leaves the hash Open; GetDigestedData finishes it.
        if (got.value() == 0) return true;
        Update(block.data(), got.value());
    }
}

}  // namespace kelvane
