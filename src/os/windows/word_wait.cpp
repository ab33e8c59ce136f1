#include "os/word_wait.h"

#include <windows.h>

#include <algorithm>

namespace kelvane::os {
namespace {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) &&
              std::atomic<uint32_t>::is_always_lock_free);

void Wait(const std::atomic<uint32_t>& word, uint32_t old, DWORD milliseconds) {
    // A false return (timed out) is a return like any other: the caller
    // looks at the word again.
    (void)WaitOnAddress(const_cast<std::atomic<uint32_t>*>(&word), &old, sizeof old, milliseconds);
}

}  // namespace

void WaitWhile(const std::atomic<uint32_t>& word, uint32_t old) { Wait(word, old, INFINITE); }

void WaitWhileFor(const std::atomic<uint32_t>& word, uint32_t old,
                  std::chrono::milliseconds timeout) {
    if (timeout.count() <= 0) return;
    Wait(word, old, DWORD(std::min<std::chrono::milliseconds::rep>(timeout.count(), INFINITE - 1)));
}

void WakeOne(std::atomic<uint32_t>& word) { WakeByAddressSingle(&word); }
void WakeAll(std::atomic<uint32_t>& word) { WakeByAddressAll(&word); }

}  // namespace kelvane::os
