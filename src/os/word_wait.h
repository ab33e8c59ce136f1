#pragma once
// Sleeping on a 32-bit word until another thread changes it and wakes it,
// with the system's own address wait (a futex on Linux, WaitOnAddress on
// Windows). std::atomic's wait is not used: where the standard library has
// no such call (MinGW's) it checks the word before it takes its own mutex
// and wakes without it, so a wake between the two is lost and the waiter
// sleeps for good.
#include <atomic>
#include <chrono>
#include <cstdint>

namespace kelvane::os {

// Sleeps while word holds old, until a Wake of the word (it may also return
// early: callers check the word again). Returns at once when it differs.
void WaitWhile(const std::atomic<uint32_t>& word, uint32_t old);
// The same for at most timeout.
void WaitWhileFor(const std::atomic<uint32_t>& word, uint32_t old,
                  std::chrono::milliseconds timeout);
// Wakes one, or every, thread sleeping on word; made after word was changed.
void WakeOne(std::atomic<uint32_t>& word);
void WakeAll(std::atomic<uint32_t>& word);

}  // namespace kelvane::os
