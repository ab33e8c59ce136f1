/*
 * Puts threads to sleep on a 32-bit atomic word through the futex call. The kernel sleeps only
 * while the word still holds the old value, so a change made just before the wait is not missed. A
 * waker must therefore change the word first and wake afterwards.
 */
#include "os/word_wait.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>

namespace kelvane::os {
namespace {

// The kernel compares the word as a plain 32-bit integer.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) &&
              std::atomic<uint32_t>::is_always_lock_free);

uint32_t* Address(const std::atomic<uint32_t>& word) {
    return reinterpret_cast<uint32_t*>(const_cast<std::atomic<uint32_t>*>(&word));
}

// A failure (EAGAIN: the word had changed; EINTR; ETIMEDOUT) is a return:
// the caller looks at the word again either way.
void Futex(uint32_t* address, int op, uint32_t value, const timespec* timeout) {
    (void)syscall(SYS_futex, address, op | FUTEX_PRIVATE_FLAG, value, timeout, nullptr, 0);
}

}  // namespace

void WaitWhile(const std::atomic<uint32_t>& word, uint32_t old) {
    Futex(Address(word), FUTEX_WAIT, old, nullptr);
}

void WaitWhileFor(const std::atomic<uint32_t>& word, uint32_t old,
                  std::chrono::milliseconds timeout) {
    if (timeout.count() <= 0) return;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    // 1500 ms becomes 1 s and 500,000,000 ns, as the nanoseconds must stay below one second.
    const timespec relative{time_t(seconds.count()),
                            long(std::chrono::nanoseconds(timeout - seconds).count())};
    Futex(Address(word), FUTEX_WAIT, old, &relative);
}

void WakeOne(std::atomic<uint32_t>& word) { Futex(Address(word), FUTEX_WAKE, 1, nullptr); }
void WakeAll(std::atomic<uint32_t>& word) { Futex(Address(word), FUTEX_WAKE, INT_MAX, nullptr); }

}  // namespace kelvane::os
