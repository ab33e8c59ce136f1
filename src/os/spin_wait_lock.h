#pragma once
// A lock that its holders keep for a few microseconds at a time (the
// bookkeeping of the run's pipeline and scan): a thread that finds it taken
// spins for a moment, since the holder is about to let go, and only then
// sleeps on the lock word. With many threads, sleeping on such a lock, being
// woken and handing it over would be most of what it costs.
#include <atomic>
#include <chrono>
#include <cstdint>

#include "os/word_wait.h"
#include "os/worker_resources.h"

namespace kelvane::os {

// Tells the processor that this thread is spinning (a hint, no wait).
inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// The longest a waiting thread spins before it sleeps: about what a short
// step of the thread it waits for takes, far less than a sleep and a wake
// cost together.
inline constexpr std::chrono::nanoseconds kSpinTime{4000};

// Spins until done() or for kSpinTime, whichever is first; not at all when
// the machine has no processor to spare (the spin would take the waited-for
// thread's time). True when done() came true.
template <class Done>
bool SpinBriefly(Done&& done) {
    if (done()) return true;
    if (!ProcessorToSpare()) return false;
    const auto until = std::chrono::steady_clock::now() + kSpinTime;
    for (;;) {
        // A pause lasts from a few to a hundred and more cycles by the
        // processor: the clock, not a count, bounds the spin.
        for (int i = 0; i < 16; ++i) {
            SpinPause();
            if (done()) return true;
        }
        if (std::chrono::steady_clock::now() >= until) return false;
    }
}

// Lockable (std::unique_lock, std::condition_variable_any).
class SpinWaitLock {
public:
    void lock() {
        uint32_t free = 0;
        if (!m_state.compare_exchange_strong(free, kHeld, std::memory_order_acquire)) LockSlowly();
    }
    bool try_lock() {
        uint32_t free = 0;
        return m_state.compare_exchange_strong(free, kHeld, std::memory_order_acquire);
    }
    void unlock() {
        if (m_state.exchange(0, std::memory_order_release) == kSleepers) WakeOne(m_state);
    }

private:
    static constexpr uint32_t kHeld = 1;
    static constexpr uint32_t kSleepers = 2;  // held, and a thread may sleep on it
    void LockSlowly() {
        if (SpinBriefly([this] {
                uint32_t state = m_state.load(std::memory_order_relaxed);
                return state == 0 &&
                       m_state.compare_exchange_weak(state, kHeld, std::memory_order_acquire);
            }))
            return;
        // Marked as slept on: whoever unlocks then wakes one sleeper.
        while (m_state.exchange(kSleepers, std::memory_order_acquire) != 0)
            WaitWhile(m_state, kSleepers);
    }

    std::atomic<uint32_t> m_state{0};
};

}  // namespace kelvane::os
