#include "os/worker_resources.h"

#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>

namespace kelvane::os {
namespace {

unsigned AffinityProcessors() {
    // A mask sized for many processors: the fixed cpu_set_t holds 1,024.
    for (int count = 1024; count <= 1 << 16; count *= 4) {
        cpu_set_t* set = CPU_ALLOC(count);
        if (!set) return 0;
        const std::size_t size = CPU_ALLOC_SIZE(count);
        CPU_ZERO_S(size, set);
        const int got = sched_getaffinity(0, size, set);
        const unsigned n = got == 0 ? unsigned(CPU_COUNT_S(size, set)) : 0;
        CPU_FREE(set);
        if (got == 0) return n;
        if (errno != EINVAL) return 0;  // EINVAL: the mask is larger than ours
    }
    return 0;
}

std::string ReadLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The smallest quota of this process's cgroup v2 group and its parents; 0
// for none.
unsigned QuotaProcessors() {
    // "0::/path" is the v2 line; v1 hierarchies have other numbers.
    std::ifstream self("/proc/self/cgroup");
    std::string line, group;
    while (std::getline(self, line))
        if (line.rfind("0::", 0) == 0) group = line.substr(3);
    if (group.empty() || group[0] != '/') return 0;
    unsigned least = 0;
    for (;;) {
        const unsigned n = ProcessorsOfCpuMax(ReadLine("/sys/fs/cgroup" + group + "/cpu.max"));
        if (n && (!least || n < least)) least = n;
        if (group == "/") break;
        const auto slash = group.rfind('/');
        group.resize(slash == 0 ? 1 : slash);
    }
    return least;
}

}  // namespace

unsigned ProcessorsOfCpuMax(std::string_view cpuMax) {
    const auto space = cpuMax.find(' ');
    if (space == std::string_view::npos) return 0;
    const std::string_view quotaText = cpuMax.substr(0, space);
    std::string_view periodText = cpuMax.substr(space + 1);
    while (!periodText.empty() && (periodText.back() == '\n' || periodText.back() == ' '))
        periodText.remove_suffix(1);
    uint64_t quota = 0, period = 0;
    const auto q = std::from_chars(quotaText.data(), quotaText.data() + quotaText.size(), quota);
    const auto p =
        std::from_chars(periodText.data(), periodText.data() + periodText.size(), period);
    if (q.ec != std::errc() || q.ptr != quotaText.data() + quotaText.size() ||
        p.ec != std::errc() || p.ptr != periodText.data() + periodText.size() || !quota || !period)
        return 0;
    const uint64_t n = (quota + period - 1) / period;
    return n > 1u << 16 ? 1u << 16 : unsigned(n);
}

unsigned UsableProcessors() {
    unsigned n = AffinityProcessors();
    if (!n) n = 1;
    const unsigned quota = QuotaProcessors();
    if (quota && quota < n) n = quota;
    return n;
}

uint64_t AddressSpaceLeft() {
    // statm: total size first, data + stack sixth, in pages.
    uint64_t pages[7] = {};
    {
        std::ifstream statm("/proc/self/statm");
        for (uint64_t& p : pages) statm >> p;
    }
    const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
    uint64_t left = UINT64_MAX;
    const auto room = [&](int resource, uint64_t used) {
        rlimit limit{};
        if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
        const uint64_t cap = uint64_t(limit.rlim_cur);
        const uint64_t r = cap > used ? cap - used : 0;
        if (r < left) left = r;
    };
    room(RLIMIT_AS, pages[0] * page);
    room(RLIMIT_DATA, pages[5] * page);
    return left;
}

// ThreadSanitizer keeps one record per descriptor number for the whole
// process: two tables using one number for two files look like a race to it.
#if defined(__SANITIZE_THREAD__)
#define KELVANE_ONE_DESCRIPTOR_TABLE 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KELVANE_ONE_DESCRIPTOR_TABLE 1
#endif
#endif

bool TakeOwnDescriptorTable() {
#if defined(CLONE_FILES) && !defined(KELVANE_ONE_DESCRIPTOR_TABLE)
    // Refused (a seccomp filter, an old kernel): the shared table still works.
    return unshare(CLONE_FILES) == 0;
#else
    return false;
#endif
}

void GrowHeapsByWhatIsAsked() {
#if defined(__GLIBC__)
    ::mallopt(M_TOP_PAD, 0);
#endif
}

}  // namespace kelvane::os

namespace kelvane::os {

unsigned RunnableOfLoadAverage(std::string_view text) {
    // The fourth field: runnable/total.
    std::size_t at = 0;
    for (int field = 0; field < 3; ++field) {
        at = text.find(' ', at);
        if (at == std::string_view::npos) return 0;
        at = text.find_first_not_of(' ', at);
        if (at == std::string_view::npos) return 0;
    }
    unsigned runnable = 0;
    const char* end = text.data() + text.size();
    const auto [next, ec] = std::from_chars(text.data() + at, end, runnable);
    if (ec != std::errc() || next == end || *next != '/') return 0;
    return runnable;
}

bool ProcessorToSpare() {
    // Read again after this long: a few reads a second cost nothing, and a
    // hog that starts is seen within a slot or two of a group's work.
    constexpr int64_t kFreshNs = 20'000'000;
    // Long enough ago that the first call reads (and no subtraction overflows).
    static std::atomic<int64_t> readAt{-kFreshNs};
    static std::atomic<bool> spare{true};
    static const long online = sysconf(_SC_NPROCESSORS_ONLN);
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    int64_t last = readAt.load(std::memory_order_relaxed);
    if (now - last < kFreshNs ||
        !readAt.compare_exchange_strong(last, now, std::memory_order_relaxed))
        return spare.load(std::memory_order_relaxed);
    // One thread reads; the others keep the last answer meanwhile. The
    // count includes the reading thread itself.
    const unsigned runnable = RunnableOfLoadAverage(ReadLine("/proc/loadavg"));
    const bool hasSpare = runnable == 0 || online <= 0 || long(runnable) <= online;
    spare.store(hasSpare, std::memory_order_relaxed);
    return hasSpare;
}

}  // namespace kelvane::os
