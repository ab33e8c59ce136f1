// MB/s of each digest through each kernel this processor has, over batches
// shaped like a worker's: many small files, a few large ones, mixed lengths.
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "checksum/multi_digest.h"

using namespace kelvane::checksum;

namespace {

struct Workload {
    const char* name;
    std::vector<std::size_t> lengths;
};

std::vector<Workload> Workloads(DigestAlgorithm algorithm) {
    std::mt19937 rng(7);
    std::vector<std::size_t> mixed(64);
    for (auto& n : mixed) n = rng() % (64 * 1024);
    // MD2 runs at tens of MB/s: its large batch is smaller so a pass stays short.
    const std::size_t large = algorithm == DigestAlgorithm::MD2 ? 64 * 1024 : 1024 * 1024;
    return {
        {"64 x 4 KiB", std::vector<std::size_t>(64, 4096)},
        {algorithm == DigestAlgorithm::MD2 ? "64 x 64 KiB" : "64 x 1 MiB",
         std::vector<std::size_t>(64, large)},
        {"64 x 0-64 KiB", mixed},
    };
}

double MegabytesPerSecond(DigestAlgorithm algorithm, LaneKernel kernel, const Workload& work,
                          const std::vector<uint8_t>& pool) {
    std::vector<std::span<const uint8_t>> messages;
    std::size_t total = 0, offset = 0;
    for (std::size_t n : work.lengths) {
        messages.emplace_back(pool.data() + offset, n);
        offset += n;
        total += n;
    }
    std::vector<uint8_t> out(messages.size() * DigestSize(algorithm));
    double best = 1e30;
    // Best of several passes of at least 0.2 s, so another helper's build
    // running at the same moment does not decide the figure.
    for (int rep = 0; rep < 3; ++rep) {
        auto t0 = std::chrono::steady_clock::now();
        int passes = 0;
        double seconds = 0;
        do {
            DigestMessages(algorithm, kernel, messages, out);
            ++passes;
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        } while (seconds < 0.2);
        best = std::min(best, seconds / passes);
    }
    return double(total) / best / 1e6;
}

}  // namespace

int main() {
    std::vector<uint8_t> pool(65 * 1024 * 1024);
    std::mt19937 rng(1);
    for (auto& b : pool) b = uint8_t(rng());
    const std::pair<DigestAlgorithm, const char*> algorithms[] = {{DigestAlgorithm::MD5, "MD5"},
                                                                  {DigestAlgorithm::SHA1, "SHA-1"},
                                                                  {DigestAlgorithm::MD4, "MD4"},
                                                                  {DigestAlgorithm::MD2, "MD2"}};
    std::printf("%-6s %-15s %10s %10s %10s %10s\n", "digest", "batch", "scalar", "interleave",
                "avx2", "avx512");
    for (auto [algorithm, name] : algorithms) {
        for (const Workload& work : Workloads(algorithm)) {
            std::printf("%-6s %-15s", name, work.name);
            for (LaneKernel kernel : {LaneKernel::Scalar, LaneKernel::Interleave, LaneKernel::Avx2,
                                      LaneKernel::Avx512}) {
                if (!LaneKernelSupported(kernel, algorithm)) {
                    std::printf(" %10s", "-");
                    continue;
                }
                std::printf(" %10.0f", MegabytesPerSecond(algorithm, kernel, work, pool));
                std::fflush(stdout);
            }
            std::printf("\n");
        }
    }
}
