// GetFileTimeText against a plain localtime_r conversion: stamps of a tree
// spread over a few years or over decades, on one thread and on several.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "heads/time_heads.h"
#include "os/time_zone.h"

namespace {

constexpr uint64_t kBase = 132'500'000'000'000'000ull;  // about 2020

struct Stamps {
    uint64_t x;
    uint64_t range;
    uint64_t Next() {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return kBase + x % range;
    }
};

Stamps MakeStamps(const benchmark::State& state) {
    const uint64_t years = uint64_t(state.range(0));
    return {88172645463325252ull + uint64_t(state.thread_index()),
            years * 365 * 86400 * 10'000'000ull};
}

void BM_GetFileTimeText(benchmark::State& state) {
    kelvane::os::InitTimeZone();
    Stamps stamps = MakeStamps(state);
    for (auto _ : state) benchmark::DoNotOptimize(kelvane::GetFileTimeText(stamps.Next()));
}

// The same text through libc's localtime_r, for comparison.
void BM_LocaltimeText(benchmark::State& state) {
    Stamps stamps = MakeStamps(state);
    for (auto _ : state) {
        const time_t t = time_t(int64_t(stamps.Next() / 10'000'000) - 11'644'473'600);
        std::tm tm{};
        localtime_r(&t, &tm);
        char buf[48];
        const int n = std::snprintf(buf, sizeof buf, "%d/%d/%d %d:%02d:%02d", tm.tm_year + 1900,
                                    tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
        benchmark::DoNotOptimize(std::string(buf, size_t(n)));
    }
}

BENCHMARK(BM_GetFileTimeText)->Arg(5)->Arg(50)->Threads(1)->Threads(4);
BENCHMARK(BM_LocaltimeText)->Arg(5)->Arg(50)->Threads(1)->Threads(4);

}  // namespace

BENCHMARK_MAIN();
