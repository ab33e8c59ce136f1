#include "os/word_wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "os/spin_wait_lock.h"

namespace kelvane::os {
namespace {

using namespace std::chrono_literals;

TEST(WordWait, ReturnsAtOnceOrAfterTheTimeoutWhenNobodyWakes) {
    std::atomic<uint32_t> word{1};
    WaitWhile(word, 0);  // the word differs: no sleep at all
    WaitWhileFor(word, 1, 5ms);
    WaitWhileFor(word, 1, 0ms);
    EXPECT_EQ(word.load(), 1u);
}

// Two threads hand a turn back and forth many times, each sleeping until the
// other's wake: a wake lost between a look at the word and the sleep hangs.
TEST(WordWait, NoWakeIsLostInAHandOver) {
    constexpr uint32_t kRounds = 20000;
    std::atomic<uint32_t> turn{0};
    const auto play = [&](uint32_t mine) {
        for (uint32_t round = mine; round < kRounds; round += 2) {
            for (uint32_t seen; (seen = turn.load()) != round;) WaitWhile(turn, seen);
            turn.store(round + 1);
            WakeAll(turn);
        }
    };
    std::thread other(play, 1);
    play(0);
    other.join();
    EXPECT_EQ(turn.load(), kRounds);
}

TEST(WordWait, ATimedWaitEndsWithTheWake) {
    std::atomic<uint32_t> word{0};
    std::thread waker([&] {
        std::this_thread::sleep_for(10ms);
        word.store(1);
        WakeOne(word);
    });
    while (word.load() == 0) WaitWhileFor(word, 0, 1000ms);
    waker.join();
}

// Threads that find the lock taken sleep on it; every one of them gets it.
TEST(SpinWaitLock, EveryThreadGetsTheLockInTurn) {
    constexpr int kThreads = 6, kEach = 20000;
    SpinWaitLock lock;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                std::lock_guard held(lock);
                ++counter;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, long(kThreads) * kEach);
}

}  // namespace
}  // namespace kelvane::os
