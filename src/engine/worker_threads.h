#pragma once
// The threads of one pool, and how many a pool gets.
#include <functional>
#include <thread>
#include <vector>

#include "core/result.h"
#include "core/thread_start.h"

namespace kelvane {

// Threads for a pool when asked for `asked` (0: one per processor this
// process may use).
unsigned WorkerThreadsFor(unsigned asked);

class WorkerThreads {
public:
    WorkerThreads() = default;
    ~WorkerThreads() { Join(); }
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Starts up to count threads running body, each with a descriptor table
    // of its own (os::TakeOwnDescriptorTable): body must not wait for a
    // descriptor another thread opens after the start. A thread that cannot start
    // (the process or its user at the thread limit) ends the starting
    // without a failure: the pool works with the threads it got, with the
    // caller's thread alone when it got none. Returns how many run. What
    // body throws ends there, as an Error handed to failed (which must not
    // throw): no exception leaves a worker.
    unsigned Start(unsigned count, const std::function<void()>& body,
                   const std::function<void(Error)>& failed, const ThreadStarter& starter = {});
    // Waits for every thread (the pool has told them to stop).
    void Join();
    unsigned Count() const { return unsigned(m_threads.size()); }

private:
    std::vector<std::thread> m_threads;
};

}  // namespace kelvane
