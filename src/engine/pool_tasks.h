#pragma once
// The tasks that a pool of a run's work (the row pipeline, the subfolder
// lister) keeps on the run's executor: whoever makes work queues as many as
// would find some, never more than the executor's threads, and each one
// does the pool's work under the pool's lock until none is left for it.
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <utility>

#include "core/result.h"
#include "os/executor.h"

namespace kelvane {

class PoolTasks {
public:
    explicit PoolTasks(os::Executor& executor) : m_group(executor), m_limit(executor.Threads()) {}

    // Queues up to count more runs of task while fewer than one per thread
    // are queued or running (none while stopping). lock is the pool's, held,
    // and let go while they are queued: waking a thread is a system call.
    template <class Lock>
    void Start(Lock& lock, std::size_t count, bool stopping, const std::function<void()>& task) {
        std::size_t n = 0;
        for (; n < count && m_queued < m_limit && !stopping; ++n) ++m_queued;
        if (n == 0) return;
        lock.unlock();
        for (; n > 0; --n) m_group.Run(task);
        lock.lock();
    }
    // One task: work(lock) under a lock of mutex, the task counted out as
    // it ends; what it throws goes to failed, which counts it out (Ended)
    // under the lock itself.
    template <class Mutex, class Work, class Failed>
    void RunOne(Mutex& mutex, Work&& work, Failed&& failed) {
        try {
            std::unique_lock lock(mutex);
            work(lock);
            Ended();
        } catch (...) {
            failed(ErrorOfException(std::current_exception()));
        }
    }
    // A task has ended (the pool's lock held).
    void Ended() { --m_queued; }
    // Until every task has ended; their failures were heard as they happened.
    void Wait() { (void)m_group.Wait(); }

private:
    os::TaskGroup m_group;
    const unsigned m_limit;
    unsigned m_queued = 0;  // queued or running; guarded by the pool's lock
};

}  // namespace kelvane
