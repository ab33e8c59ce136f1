#pragma once
// The run's executor: one pool of threads per run, sized once (the
// processors this process may use, its control group's quota, the address
// space left), on which the scan, the listing and the rows, the parts of a
// large folder and the checksums of large files run as tasks. No other code
// starts a thread for a run.
//
// Tasks come in groups (TaskGroup); whoever waits for a group runs its
// queued tasks meanwhile, so a task may wait for tasks of its own and a
// pool of no threads at all still gets everything done, on the waiting
// thread. Bodies that must run side by side (they wait on each other's
// progress) get only threads idle right now (ClaimIdle), never queued ones.
//
// Every pool thread takes a descriptor table of its own before it runs a
// task (TakeOwnDescriptorTable): a task must never use a descriptor another
// thread opened; it opens what it reads itself.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/parallel_parts.h"
#include "core/result.h"
#include "core/thread_start.h"

namespace kelvane::os {

// Pool threads for a run when asked for `asked` (0: one per processor this
// process may use, fewer when the address space left holds fewer).
unsigned WorkerThreadsFor(unsigned asked);

class TaskGroup;

class Executor {
    struct Worker;

public:
    // Starts `threads` pool threads (0 or 1: none; tasks then run on the
    // threads that wait for them). A thread that cannot start (the starter
    // throws std::system_error, as at the thread limit, or memory runs out)
    // leaves the pool with those that did, down to none: no failure.
    explicit Executor(unsigned threads, const ThreadStarter& starter = {});
    ~Executor();  // every group was waited for; the threads end
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;

    // Pool threads running (not counting the threads that wait for groups).
    unsigned Threads() const { return unsigned(m_workers.size()); }
    // The pool thread of this executor the caller runs on (0 .. Threads() -
    // 1), SIZE_MAX on any other: for state a task keeps per thread (what a
    // thread opened is its own).
    std::size_t ThisThread() const;

    // Work split into parts for this pool: the caller runs parts too and
    // returns when all are done; what a part throws is thrown again there,
    // after every part has ended.
    ParallelParts Parts();

    // Pool threads idle at this moment, held for the bodies of one Run; a
    // crew that is never run lets them go again.
    class Crew {
    public:
        Crew(Crew&& other) noexcept;
        Crew& operator=(Crew&&) = delete;
        ~Crew();
        // Threads claimed, besides the caller's.
        unsigned Count() const { return unsigned(m_workers.size()); }
        // body(0) on the caller's thread and body(1) .. body(Count()) on the
        // claimed ones, all at the same time; returns when every body has.
        // The first failure of a body (an exception) comes back as the error.
        Result<void> Run(const std::function<void(unsigned)>& body);

    private:
        friend class Executor;
        Crew(Executor& executor, std::vector<Worker*> workers)
            : m_executor(&executor), m_workers(std::move(workers)) {}
        Executor* m_executor;
        std::vector<Worker*> m_workers;
    };
    // Up to `wanted` threads, as many as are idle now (0 in a pool of none).
    Crew ClaimIdle(unsigned wanted);

private:
    friend class TaskGroup;
    struct Task {
        TaskGroup* group;
        std::function<void()> body;
    };

    void Loop(Worker& me);
    void Push(TaskGroup& group, std::function<void()> body);
    // Runs the first queued task (of `only` when given) with the lock
    // released meanwhile; false when there is none.
    bool RunQueued(const TaskGroup* only, std::unique_lock<std::mutex>& lock);
    void Release(std::vector<Worker*>& workers);

    std::mutex m_mutex;
    std::deque<Task> m_queue;
    std::vector<Worker*> m_idle;  // waiting for work, unclaimed; the latest last
    std::vector<std::unique_ptr<Worker>> m_workers;
    std::size_t m_onOwnTables = 0;  // workers that have taken their descriptor tables
    std::condition_variable m_started;
    bool m_stop = false;
};

// Tasks that someone waits for together.
class TaskGroup {
public:
    explicit TaskGroup(Executor& executor) : m_executor(executor) {}
    ~TaskGroup();  // waits for the tasks (their failure is lost)
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    // Queues task for a pool thread (or for Wait).
    void Run(std::function<void()> task);
    // Until every task run so far has ended, meanwhile running those still
    // queued on this thread. The first failure of a task (an exception)
    // since the last Wait comes back as the error.
    Result<void> Wait();

private:
    friend class Executor;
    Executor& m_executor;
    // Guarded by the executor's mutex.
    std::size_t m_pending = 0;  // queued or running
    bool m_waiting = false;
    std::optional<Error> m_failure;
    std::condition_variable m_done;
};

}  // namespace kelvane::os
