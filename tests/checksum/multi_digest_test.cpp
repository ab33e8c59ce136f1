#include "checksum/multi_digest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace kelvane::checksum {
namespace {

using Spans = std::vector<std::span<const uint8_t>>;

std::string Hex(const uint8_t* p, std::size_t n) {
    std::string s;
    char buf[3];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", p[i]);
        s += buf;
    }
    return s;
}

std::span<const uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

std::string_view AlgorithmName(DigestAlgorithm a) {
    switch (a) {
        case DigestAlgorithm::MD2:
            return "MD2";
        case DigestAlgorithm::MD4:
            return "MD4";
        case DigestAlgorithm::MD5:
            return "MD5";
        case DigestAlgorithm::SHA1:
            return "SHA1";
    }
    return "?";
}

class LaneKernelTest : public ::testing::TestWithParam<std::tuple<DigestAlgorithm, LaneKernel>> {
protected:
    void SetUp() override {
        std::tie(m_algorithm, m_kernel) = GetParam();
        if (!LaneKernelSupported(m_kernel, m_algorithm))
            GTEST_SKIP() << "processor lacks this kernel";
    }

    // Digests the batch with the kernel under test, all in its lanes and
    // balanced (some through nettle), and compares each message with nettle
    // on its own.
    void ExpectMatchesNettle(const Spans& messages) {
        const std::size_t size = DigestSize(m_algorithm);
        for (LaneUse use : {LaneUse::AllInLanes, LaneUse::Balanced}) {
            std::vector<uint8_t> got(messages.size() * size, 0xee);
            DigestMessages(m_algorithm, m_kernel, messages, got, use);
            for (std::size_t i = 0; i < messages.size(); ++i) {
                uint8_t want[20];
                DigestOne(m_algorithm, messages[i], want);
                ASSERT_EQ(Hex(got.data() + i * size, size), Hex(want, size))
                    << "message " << i << " of " << messages.size() << ", length "
                    << messages[i].size() << (use == LaneUse::Balanced ? ", balanced" : "");
            }
        }
    }

    // Random bytes with slack at the end, so messages can start at odd offsets.
    const std::vector<uint8_t>& Pool(std::size_t n) {
        if (m_pool.size() < n) {
            std::mt19937 rng(12345);
            m_pool.resize(n);
            for (auto& b : m_pool) b = uint8_t(rng());
        }
        return m_pool;
    }

    DigestAlgorithm m_algorithm{};
    LaneKernel m_kernel{};
    std::vector<uint8_t> m_pool;
};

struct Vector {
    DigestAlgorithm algorithm;
    std::string message;
    const char* digest;
};

const std::string kDigits80 =
    "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
const std::string kAlnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// RFC 1319, 1320 and 1321 suites, and the FIPS 180 examples.
const std::vector<Vector>& PublishedVectors() {
    static const std::vector<Vector> vectors = {
        {DigestAlgorithm::MD2, "", "8350e5a3e24c153df2275c9f80692773"},
        {DigestAlgorithm::MD2, "a", "32ec01ec4a6dac72c0ab96fb34c0b5d1"},
        {DigestAlgorithm::MD2, "abc", "da853b0d3f88d99b30283a69e6ded6bb"},
        {DigestAlgorithm::MD2, "message digest", "ab4f496bfb2a530b219ff33031fe06b0"},
        {DigestAlgorithm::MD2, "abcdefghijklmnopqrstuvwxyz", "4e8ddff3650292ab5a4108c3aa47940b"},
        {DigestAlgorithm::MD2, kAlnum, "da33def2a42df13975352846c30338cd"},
        {DigestAlgorithm::MD2, kDigits80, "d5976f79d83d3a0dc9806c3c66f3efd8"},
        {DigestAlgorithm::MD4, "", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {DigestAlgorithm::MD4, "a", "bde52cb31de33e46245e05fbdbd6fb24"},
        {DigestAlgorithm::MD4, "abc", "a448017aaf21d8525fc10ae87aa6729d"},
        {DigestAlgorithm::MD4, "message digest", "d9130a8164549fe818874806e1c7014b"},
        {DigestAlgorithm::MD4, "abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
        {DigestAlgorithm::MD4, kAlnum, "043f8582f241db351ce627e153e7f0e4"},
        {DigestAlgorithm::MD4, kDigits80, "e33b4ddc9c38f2199c3e7b164fcc0536"},
        {DigestAlgorithm::MD5, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {DigestAlgorithm::MD5, "a", "0cc175b9c0f1b6a831c399e269772661"},
        {DigestAlgorithm::MD5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {DigestAlgorithm::MD5, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {DigestAlgorithm::MD5, "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {DigestAlgorithm::MD5, kAlnum, "d174ab98d277d9f5a5611c2c9f419d9f"},
        {DigestAlgorithm::MD5, kDigits80, "57edf4a22be3c955ac49da2e2107b67a"},
        {DigestAlgorithm::SHA1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {DigestAlgorithm::SHA1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {DigestAlgorithm::SHA1, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {DigestAlgorithm::SHA1, std::string(1000000, 'a'),
         "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    return vectors;
}

TEST_P(LaneKernelTest, PublishedVectorsAloneAndTogether) {
    const std::size_t size = DigestSize(m_algorithm);
    Spans batch;
    std::vector<const char*> want;
    for (const Vector& v : PublishedVectors()) {
        if (v.algorithm != m_algorithm) continue;
        batch.push_back(Bytes(v.message));
        want.push_back(v.digest);
        uint8_t one[20];
        const Spans single{Bytes(v.message)};
        DigestMessages(m_algorithm, m_kernel, single, {one, size});
        EXPECT_EQ(Hex(one, size), v.digest) << "alone, length " << v.message.size();
    }
    std::vector<uint8_t> got(batch.size() * size);
    DigestMessages(m_algorithm, m_kernel, batch, got);
    for (std::size_t i = 0; i < batch.size(); ++i)
        EXPECT_EQ(Hex(got.data() + i * size, size), want[i]) << "in batch, message " << i;
}

// Every length up to five blocks in one batch: every remainder mod 64 and
// mod 16, both sides of the one-or-two padding block boundary, and lanes
// finishing one after another and being refilled.
TEST_P(LaneKernelTest, EveryLengthUpToFiveBlocksInOneBatch) {
    const auto& pool = Pool(400);
    Spans batch;
    for (std::size_t n = 0; n <= 5 * 64 + 1; ++n) batch.emplace_back(pool.data(), n);
    ExpectMatchesNettle(batch);
}

// Batch sizes around and past each lane count, random lengths and start
// offsets (unaligned data, overlapping messages).
TEST_P(LaneKernelTest, RandomBatchesOfMixedLengths) {
    const auto& pool = Pool(4096 + 64);
    std::mt19937 rng(uint32_t(std::get<0>(GetParam())) * 7 + uint32_t(std::get<1>(GetParam())));
    for (std::size_t count = 1; count <= 40; ++count) {
        Spans batch;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t length = rng() % 4096;
            batch.emplace_back(pool.data() + rng() % 64, length);
        }
        ExpectMatchesNettle(batch);
    }
}

// One long message beside many short ones: the short lanes are refilled many
// times while the long one runs, then the long one finishes alone.
TEST_P(LaneKernelTest, LongMessageAmongShortOnes) {
    const std::size_t longLength = m_algorithm == DigestAlgorithm::MD2 ? 20000 + 7 : 300000 + 13;
    const auto& pool = Pool(longLength + 64);
    Spans batch;
    for (std::size_t i = 0; i < 70; ++i) batch.emplace_back(pool.data() + i, (i * 37) % 200);
    batch.insert(batch.begin() + 5, std::span<const uint8_t>(pool.data() + 3, longLength));
    ExpectMatchesNettle(batch);
}

// Same-length messages keep every lane in step to the end: one compression
// call runs the whole body.
TEST_P(LaneKernelTest, EqualLengthsOverManyBlocks) {
    const std::size_t length = m_algorithm == DigestAlgorithm::MD2 ? 4096 : 65536 + 55;
    const auto& pool = Pool(length + 80);
    Spans batch;
    for (std::size_t i = 0; i < 66; ++i) batch.emplace_back(pool.data() + i, length);
    ExpectMatchesNettle(batch);
}

TEST_P(LaneKernelTest, EmptyMessagesAndEmptyBatch) {
    Spans batch(17);  // default spans: null data, length 0
    ExpectMatchesNettle(batch);
    std::vector<uint8_t> none;
    DigestMessages(m_algorithm, m_kernel, Spans{}, none);
}

// Every pair but MD2 with AVX2, a kernel that does not exist.
std::vector<std::tuple<DigestAlgorithm, LaneKernel>> KernelCases() {
    std::vector<std::tuple<DigestAlgorithm, LaneKernel>> cases;
    for (DigestAlgorithm a :
         {DigestAlgorithm::MD2, DigestAlgorithm::MD4, DigestAlgorithm::MD5, DigestAlgorithm::SHA1})
        for (LaneKernel k :
             {LaneKernel::Scalar, LaneKernel::Interleave, LaneKernel::Avx2, LaneKernel::Avx512})
            if (!(a == DigestAlgorithm::MD2 && k == LaneKernel::Avx2)) cases.emplace_back(a, k);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AllKernels, LaneKernelTest, ::testing::ValuesIn(KernelCases()),
                         [](const auto& info) {
                             return std::string(AlgorithmName(std::get<0>(info.param))) + "_" +
                                    std::string(LaneKernelName(std::get<1>(info.param)));
                         });

// Streams fed piece by piece: each stream's digest, whatever the cut of its
// pieces, is nettle's over the whole message.
class LaneStreamsTest : public LaneKernelTest {
protected:
    // Feeds messages[i] to stream i, cutting each into pieces with cut(i,
    // offset) bytes (clipped to what is left); a stream ends with its last
    // bytes, or one Update later with an empty piece when endEmpty.
    template <class Cut>
    void ExpectStreamsMatchNettle(const Spans& messages, Cut cut, bool endEmpty,
                                  LaneUse use = LaneUse::AllInLanes) {
        LaneStreams streams(m_algorithm, m_kernel, messages.size(), use);
        std::vector<std::size_t> offset(messages.size(), 0);
        std::vector<bool> ended(messages.size(), false);
        for (bool busy = true; busy;) {
            busy = false;
            Spans pieces(messages.size());
            std::vector<uint8_t> last(messages.size(), 0);
            for (std::size_t i = 0; i < messages.size(); ++i) {
                if (ended[i]) continue;
                const std::size_t left = messages[i].size() - offset[i];
                const std::size_t n = std::min(left, std::size_t(cut(i, offset[i])));
                pieces[i] = messages[i].subspan(offset[i], n);
                offset[i] += n;
                last[i] = offset[i] == messages[i].size() && (!endEmpty || n == 0);
                ended[i] = last[i];
                busy = busy || !ended[i];
            }
            streams.Update(pieces, last);
        }
        const std::size_t size = DigestSize(m_algorithm);
        for (std::size_t i = 0; i < messages.size(); ++i) {
            uint8_t want[20];
            DigestOne(m_algorithm, messages[i], want);
            ASSERT_EQ(Hex(streams.Digest(i), size), Hex(want, size))
                << "stream " << i << " of " << messages.size() << ", length " << messages[i].size();
        }
    }
};

// Every total length across three blocks (every remainder, one or two tail
// blocks), in pieces of one block, of odd sizes and of single bytes, so that
// partial blocks are carried across updates.
TEST_P(LaneStreamsTest, EveryRemainderInEveryCut) {
    const auto& pool = Pool(400);
    Spans messages;
    for (std::size_t n = 0; n <= 3 * 64; ++n) messages.emplace_back(pool.data() + n % 7, n);
    for (std::size_t piece : {std::size_t(64), std::size_t(1), std::size_t(37), std::size_t(130)})
        for (bool endEmpty : {false, true})
            ExpectStreamsMatchNettle(
                messages, [&](std::size_t, std::size_t) { return piece; }, endEmpty);
}

// Stream counts around every lane count (several register sets), random
// lengths and random cuts, streams ending at different updates; balanced,
// the last streams of a set go on through nettle mid-message, a partial
// block waiting.
TEST_P(LaneStreamsTest, RandomLengthsAndCuts) {
    const auto& pool = Pool(20000 + 64);
    std::mt19937 rng(uint32_t(std::get<0>(GetParam())) * 5 + uint32_t(std::get<1>(GetParam())));
    for (LaneUse use : {LaneUse::AllInLanes, LaneUse::Balanced})
        for (std::size_t count : {1, 2, 3, 4, 5, 8, 9, 15, 16, 17, 33}) {
            Spans messages;
            for (std::size_t i = 0; i < count; ++i)
                messages.emplace_back(pool.data() + rng() % 64, rng() % 20000);
            ExpectStreamsMatchNettle(
                messages,
                [&](std::size_t, std::size_t) {
                    // Mostly whole blocks, as files read in blocks give.
                    return rng() % 4 ? 64 * (rng() % 40) : rng() % 3000;
                },
                rng() % 2, use);
        }
}

std::vector<std::tuple<DigestAlgorithm, LaneKernel>> StreamKernelCases() {
    std::vector<std::tuple<DigestAlgorithm, LaneKernel>> cases;
    for (DigestAlgorithm a :
         {DigestAlgorithm::MD2, DigestAlgorithm::MD4, DigestAlgorithm::MD5, DigestAlgorithm::SHA1})
        for (LaneKernel k :
             {LaneKernel::Scalar, LaneKernel::Interleave, LaneKernel::Avx2, LaneKernel::Avx512})
            if (!(a == DigestAlgorithm::MD2 && k == LaneKernel::Avx2)) cases.emplace_back(a, k);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AllKernels, LaneStreamsTest, ::testing::ValuesIn(StreamKernelCases()),
                         [](const auto& info) {
                             return std::string(AlgorithmName(std::get<0>(info.param))) + "_" +
                                    std::string(LaneKernelName(std::get<1>(info.param)));
                         });

// Few streams go through nettle, more through lanes that fit them; SHA-1
// keeps its SHA-NI stream until enough lanes outrun it. The costs are those
// timed on one processor with SHA-NI and AVX-512 (each processor times its
// own), limited by each feature set to the kernels it has.
TEST(LaneKernelChoice, StreamKernelForEachStreamCount) {
    using A = DigestAlgorithm;
    using K = LaneKernel;
    LaneCosts costs;
    // Scalar, Interleave, Avx2, Avx512.
    const double table[4][4] = {
        {1, 1.25, 0, 2.0}, {1, 1.55, 1.6, 2.1}, {1, 1.4, 1.55, 1.9}, {1, 5.2, 4.1, 6.3}};
    for (int a = 0; a < 4; ++a)
        for (int k = 0; k < 4; ++k) costs.call[a][k] = table[a][k];
    costs.halfCall[1] = 1.36;
    costs.halfCall[2] = 1.32;
    costs.halfCall[3] = 3.2;
    const LaneFeatures none{};
    const LaneFeatures avx2Sha{.avx2 = true, .sha = true};
    const LaneFeatures avx512{.avx2 = true, .avx512 = true, .sha = true};
    const LaneFeatures vbmi{.avx2 = true, .avx512 = true, .vbmi = true, .sha = true};
    const struct {
        const LaneFeatures& features;
        A algorithm;
        std::size_t streams;
        K want;
    } cases[] = {
        {avx512, A::MD5, 1, K::Scalar},      {avx512, A::MD5, 2, K::Avx512},
        {avx512, A::MD5, 8, K::Avx512},      {avx512, A::MD5, 16, K::Avx512},
        {avx512, A::SHA1, 3, K::Scalar},     {avx512, A::SHA1, 5, K::Avx512},
        {avx512, A::SHA1, 16, K::Avx512},    {avx2Sha, A::MD5, 2, K::Interleave},
        {avx2Sha, A::MD5, 4, K::Interleave}, {avx2Sha, A::MD5, 8, K::Avx2},
        {avx2Sha, A::SHA1, 4, K::Scalar},    {avx2Sha, A::SHA1, 8, K::Avx2},
        {none, A::MD5, 16, K::Interleave},   {vbmi, A::MD2, 3, K::Interleave},
        {vbmi, A::MD2, 5, K::Avx512},        {avx512, A::MD2, 16, K::Interleave},
        {vbmi, A::MD2, 1, K::Scalar},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StreamKernel(c.algorithm, c.streams, c.features, costs), c.want)
            << AlgorithmName(c.algorithm) << " " << c.streams << " streams";
    // Without SHA-NI nettle's SHA-1 is slower than one portable lane.
    costs.call[3][1] = 0.7;
    EXPECT_EQ(StreamKernel(A::SHA1, 2, none, costs), K::Interleave);
}

TEST(LaneKernelChoice, NamesRoundTripAndUnknownNamesAreRejected) {
    for (LaneKernel k :
         {LaneKernel::Scalar, LaneKernel::Interleave, LaneKernel::Avx2, LaneKernel::Avx512})
        EXPECT_EQ(ParseLaneKernel(LaneKernelName(k)), k);
    EXPECT_EQ(ParseLaneKernel("AVX2"), std::nullopt);
    EXPECT_EQ(ParseLaneKernel(""), std::nullopt);
}

// A request the processor cannot run must fall back to one it can, never to
// an instruction set it lacks.
TEST(LaneKernelChoice, ResolvedKernelIsAlwaysSupported) {
    for (DigestAlgorithm a : {DigestAlgorithm::MD2, DigestAlgorithm::MD4, DigestAlgorithm::MD5,
                              DigestAlgorithm::SHA1}) {
        for (LaneKernel k :
             {LaneKernel::Scalar, LaneKernel::Interleave, LaneKernel::Avx2, LaneKernel::Avx512}) {
            const LaneKernel got = ResolveLaneKernel(a, k);
            EXPECT_TRUE(LaneKernelSupported(got, a));
            if (LaneKernelSupported(k, a))
                EXPECT_EQ(got, k);
            else
                EXPECT_EQ(got, BestLaneKernel(a));
        }
    }
    // MD2 has no AVX2 kernel: asking for it gives the best MD2 kernel.
    EXPECT_EQ(ResolveLaneKernel(DigestAlgorithm::MD2, LaneKernel::Avx2),
              BestLaneKernel(DigestAlgorithm::MD2));
}

// The choice on processors other than this one: SHA-1 keeps nettle's SHA-NI
// stream unless there are at least eight lanes; MD2 without VBMI interleaves.
TEST(LaneKernelChoice, BestKernelForEachProcessorKind) {
    using A = DigestAlgorithm;
    using K = LaneKernel;
    const LaneFeatures none{};
    const LaneFeatures shaOnly{.sha = true};
    const LaneFeatures avx2Sha{.avx2 = true, .sha = true};
    const LaneFeatures avx512{.avx2 = true, .avx512 = true, .sha = true};
    const LaneFeatures vbmi{.avx2 = true, .avx512 = true, .vbmi = true};
    const struct {
        const LaneFeatures& features;
        A algorithm;
        K want;
    } cases[] = {
        {none, A::SHA1, K::Interleave},   {none, A::MD5, K::Interleave},
        {none, A::MD2, K::Interleave},    {shaOnly, A::SHA1, K::Scalar},
        {shaOnly, A::MD5, K::Interleave}, {avx2Sha, A::SHA1, K::Avx2},
        {avx2Sha, A::MD2, K::Interleave}, {avx512, A::SHA1, K::Avx512},
        {avx512, A::MD4, K::Avx512},      {avx512, A::MD2, K::Interleave},
        {vbmi, A::MD2, K::Avx512},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BestLaneKernel(c.algorithm, c.features), c.want)
            << AlgorithmName(c.algorithm) << " avx2=" << c.features.avx2
            << " avx512=" << c.features.avx512 << " vbmi=" << c.features.vbmi
            << " sha=" << c.features.sha;
}

TEST(DigestMessages, RejectsTooSmallDigestBuffer) {
    const std::string a = "abc";
    const Spans batch{Bytes(a), Bytes(a)};
    std::vector<uint8_t> out(16 * 2 - 1);
    EXPECT_THROW(DigestMessages(DigestAlgorithm::MD5, batch, out), std::invalid_argument);
}

}  // namespace
}  // namespace kelvane::checksum
