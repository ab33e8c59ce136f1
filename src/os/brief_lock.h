#pragma once
// A mutex that its holders keep for a few microseconds at a time (the
// bookkeeping of a pool of workers): a thread that finds it taken spins for
// a moment before it sleeps. With many workers, sleeping on such a lock,
// being woken and handing it over is most of what the lock costs.
#include <pthread.h>

#include <mutex>

namespace kelvane::os {

// Makes mutex spin before sleeping where the C library offers it (glibc's
// adaptive mutexes); elsewhere it stays as it was. Call before any thread
// uses the mutex.
inline void SpinBeforeSleeping(std::mutex& mutex) {
#if defined(__GLIBC__) && defined(PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP)
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0) return;
    if (pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ADAPTIVE_NP) == 0) {
        // std::mutex is a plain pthread mutex here, unlocked and unused.
        pthread_mutex_destroy(mutex.native_handle());
        pthread_mutex_init(mutex.native_handle(), &attributes);
    }
    pthread_mutexattr_destroy(&attributes);
#else
    (void)mutex;
#endif
}

}  // namespace kelvane::os
