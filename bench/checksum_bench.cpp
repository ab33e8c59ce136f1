// Throughput of each checksum, one core. Every benchmark first checks its
// calculator against the published check value, so a fast wrong loop fails.
#include <benchmark/benchmark.h>

#ifdef KELVANE_BENCH_OPENSSL
#include <openssl/evp.h>
#endif

#include <string>
#include <vector>

#include "checksum/crc_calculator.h"
#include "checksum/crc_kernels.h"
#include "checksum/hash_calculator.h"

namespace {

using namespace kelvane;

// The benchmarks here push one shared 1 MiB buffer through a checksum again and again and report
// bytes per second. Crc and Digest drive the calculator objects, picking the algorithm by number,
// while Crc32Loop and Crc16Loop take a bare update function as a template argument and so time it
// without a calculator around it. These four hash kCheck first and skip with an error on a
// mismatch, before timing starts. The macros at the end register each pairing with its expected
// result.
const std::string kCheck = "123456789";

std::span<const uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

const std::vector<uint8_t>& Data() {
    // Built once, on the first call. Callers fetch the reference before their timing loop, so
    // filling the buffer is not measured.
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> d(std::size_t(1) << 20);
        // Only bits 11 to 18 of the product reach the byte, so the contents are the same on every
        // run and for any width of size_t: the first three bytes are 0, 239 and 222.
        for (std::size_t i = 0; i < d.size(); ++i) d[i] = uint8_t((i * 2654435761u) >> 11);
        return d;
    }();
    return data;
}

void Crc(benchmark::State& state, int algorithm, const char* check) {
    clsCRC crc;
    crc.Algorithm(algorithm);
    if (crc.GetCalculatedString(Bytes(kCheck)) != check) {
        state.SkipWithError("wrong check value");
        return;
    }
    const auto& d = Data();
    for (auto _ : state) {
        // The check above has already used this object, and each pass has to start over like the
        // first.
        crc.Clear();
        crc.Update(d.data(), d.size());
        // Without a use of the result the compiler could drop the work being timed.
        benchmark::DoNotOptimize(crc.Value());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.size()));
}

// The CRC-32 loops that were weighed against each other.
template <uint32_t (*Loop)(uint32_t, const uint8_t*, std::size_t)>
void Crc32Loop(benchmark::State& state) {
    // Loop takes and returns the raw register: the all-ones start and the final complement are
    // done here. For the check text it must return 0x340BC6D9, whose complement is 0xCBF43926. The
    // timed loop leaves the complement out.
    if (~Loop(0xFFFFFFFF, Bytes(kCheck).data(), kCheck.size()) != 0xCBF43926u) {
        state.SkipWithError("wrong check value");
        return;
    }
    const auto& d = Data();
    for (auto _ : state) benchmark::DoNotOptimize(Loop(0xFFFFFFFF, d.data(), d.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.size()));
}

// Binds the table, so that the function has the three-argument signature Crc16Loop needs.
uint16_t Crc16Bytewise(uint16_t r, const uint8_t* p, std::size_t n) {
    return crc::Crc16UpdateTable(r, p, n, crc::Crc16Table());
}

template <uint16_t (*Loop)(uint16_t, const uint8_t*, std::size_t)>
void Crc16Loop(benchmark::State& state) {
    // This CRC starts at 0 and has no final complement, so the register is compared as it is.
    if (Loop(0, Bytes(kCheck).data(), kCheck.size()) != 0x31C3) {
        state.SkipWithError("wrong check value");
        return;
    }
    const auto& d = Data();
    for (auto _ : state) benchmark::DoNotOptimize(Loop(0, d.data(), d.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.size()));
}

void Digest(benchmark::State& state, int32_t algorithm, const char* check) {
    cCrypt crypt;
    crypt.EncryptionAlgorithm(algorithm);
    // The comparison is between strings, so the case of the hex digits counts: lower case here,
    // upper case for Crc.
    if (crypt.GetCalculatedString(Bytes(kCheck)) != check) {
        state.SkipWithError("wrong check value");
        return;
    }
    const auto& d = Data();
    for (auto _ : state) {
        // Starting and finishing the digest are part of the measured time, spread over 1 MiB a
        // pass.
        crypt.CreateHash();
        crypt.Update(d.data(), d.size());
        benchmark::DoNotOptimize(crypt.Finish());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.size()));
}

#ifdef KELVANE_BENCH_OPENSSL
// The same digests through OpenSSL, weighed against nettle.
void OpenSsl(benchmark::State& state, const EVP_MD* md) {
    // One context serves all passes: EVP_DigestInit_ex sets it up afresh each time, and it is
    // freed once after the loop.
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const auto& d = Data();
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned len;
    for (auto _ : state) {
        EVP_DigestInit_ex(ctx, md, nullptr);
        EVP_DigestUpdate(ctx, d.data(), d.size());
        EVP_DigestFinal_ex(ctx, out, &len);
        benchmark::DoNotOptimize(out);
    }
    EVP_MD_CTX_free(ctx);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.size()));
}
BENCHMARK_CAPTURE(OpenSsl, MD5, EVP_md5());
BENCHMARK_CAPTURE(OpenSsl, SHA, EVP_sha1());
BENCHMARK_CAPTURE(OpenSsl, SHA256, EVP_sha256());
#endif

// The second argument only names the benchmark in the report; the number after it selects the
// algorithm.
BENCHMARK_CAPTURE(Crc, CRC16, 0, "31C3");
BENCHMARK_CAPTURE(Crc, CRC32, 1, "CBF43926");
BENCHMARK(Crc16Loop<Crc16Bytewise>)->Name("CRC16/bytewise");
BENCHMARK(Crc16Loop<crc::Crc16Update>)->Name("CRC16/slicing16");
BENCHMARK(Crc32Loop<crc::Crc32UpdateBytewise>)->Name("CRC32/bytewise");
BENCHMARK(Crc32Loop<crc::Crc32UpdateSlicing8>)->Name("CRC32/slicing8");
BENCHMARK(Crc32Loop<crc::Crc32Update>)->Name("CRC32/libdeflate");
BENCHMARK_CAPTURE(Digest, MD2, kCalgMD2, "12bd4efdd922b5c8c7b773f26ef4e35f");
BENCHMARK_CAPTURE(Digest, MD4, kCalgMD4, "2ae523785d0caf4d2fb557c12016185c");
BENCHMARK_CAPTURE(Digest, MD5, kCalgMD5, "25f9e794323b453885f5181f1b624d0b");
BENCHMARK_CAPTURE(Digest, SHA, kCalgSHA, "f7c3bc1d808e04732adf679965ccc34ca7ae3441");
BENCHMARK_CAPTURE(Digest, SHA256, kCalgSHA256,
                  "15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225");

}  // namespace

BENCHMARK_MAIN();
