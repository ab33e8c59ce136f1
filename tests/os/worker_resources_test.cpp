/*
 * Checks the readings from which a processor count is worked out, and the things a thread can
 * change for itself alone. The two text parsers run over tables of inputs, where 0 is the answer
 * both for no limit and for text that cannot be read. The affinity and descriptor tests make their
 * change on a short-lived thread and join it, so the main thread can then check what it still
 * sees.
 */
#include "os/worker_resources.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

namespace kelvane::os {
namespace {

// The quota is divided by the period and rounded up: 150000 / 100000 gives 2, and 50000 / 100000
// gives 1 rather than 0, which would read as no limit.
TEST(WorkerResources, CpuMaxText) {
    const struct {
        const char* text;
        unsigned processors;
    } cases[] = {
        {"max 100000", 0},      {"max 100000\n", 0},  {"200000 100000", 2},
        {"200000 100000\n", 2}, {"150000 100000", 2}, {"50000 100000", 1},
        {"100000 0", 0},        {"0 100000", 0},      {"", 0},
        {"200000", 0},          {"2x 100000", 0},     {"-1 100000", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ProcessorsOfCpuMax(c.text), c.processors) << c.text;
}

TEST(WorkerResources, RunnableThreadsOfTheLoadAverage) {
    const struct {
        const char* text;
        unsigned runnable;
    } cases[] = {
        {"5.59 2.03 0.81 13/305 14557\n", 13},
        {"0.00 0.00 0.00 1/90 7", 1},
        {"0.00  0.00  0.00  2/90 7", 2},
        {"0.00 0.00 0.00 13", 0},
        {"0.00 0.00 0.00 x/90 7", 0},
        {"0.00 0.00", 0},
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(RunnableOfLoadAverage(c.text), c.runnable) << c.text;
    // Whatever the load, asking is safe from any thread, again and again.
    std::vector<std::thread> askers;
    for (int t = 0; t < 4; ++t)
        askers.emplace_back([] {
            for (int i = 0; i < 1000; ++i) (void)ProcessorToSpare();
        });
    for (auto& a : askers) a.join();
}

TEST(WorkerResources, ProcessorsFollowTheAffinityMask) {
    const unsigned all = UsableProcessors();
    EXPECT_GE(all, 1u);
    // The mask is a thread's own: narrowed on one thread, to one processor.
    unsigned narrowed = 0;
    std::thread([&] {
        cpu_set_t set;
        CPU_ZERO(&set);
        ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
        // Takes the lowest processor already allowed, since processor 0 may lie outside the mask
        // this thread was given.
        int first = 0;
        while (!CPU_ISSET(first, &set)) ++first;
        CPU_ZERO(&set);
        CPU_SET(first, &set);
        ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
        narrowed = UsableProcessors();
    }).join();
    EXPECT_EQ(narrowed, 1u);
    EXPECT_EQ(UsableProcessors(), all);
}

TEST(WorkerResources, OwnDescriptorTableKeepsEarlierDescriptors) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    bool own = false;
    int opened = -1;
    std::thread([&] {
        own = TakeOwnDescriptorTable();
        // Descriptors open before stay usable; new ones are the thread's.
        EXPECT_EQ(write(fds[1], "x", 1), 1);
        opened = open("/dev/null", O_RDONLY | O_CLOEXEC);
    }).join();
    char c = 0;
    EXPECT_EQ(read(fds[0], &c, 1), 1);
    EXPECT_EQ(c, 'x');
    ASSERT_GE(opened, 0);
    // Both outcomes are accepted, as the system may refuse a separate table; the descriptor then
    // sits in the shared table and has to be closed here.
    if (own) {
        // Gone with the thread's table; not in ours.
        EXPECT_EQ(fcntl(opened, F_GETFD), -1);
        EXPECT_EQ(errno, EBADF);
    } else {
        close(opened);
    }
    close(fds[0]);
    close(fds[1]);
}

}  // namespace
}  // namespace kelvane::os
