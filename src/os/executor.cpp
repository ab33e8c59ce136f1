#include "os/executor.h"

#include <algorithm>
#include <atomic>
#include <latch>
#include <new>
#include <system_error>

#include "os/worker_resources.h"

namespace kelvane::os {
namespace {

// What one pool thread maps, at most: its stack, its heap arena (the C
// library reserves 64 MiB of address space for each thread's), its read
// buffers and the blocks of a group of large files.
constexpr uint64_t kThreadAddressSpace = uint64_t(128) << 20;

// The pool, and the place in it, of the thread this runs on.
thread_local const Executor* t_executor = nullptr;
thread_local std::size_t t_index = SIZE_MAX;

}  // namespace

unsigned WorkerThreadsFor(unsigned asked) {
    if (asked) return asked;
    unsigned n = UsableProcessors();
    // Under a memory limit, a thread too many would leave the run without
    // room for its buffers halfway through: fewer threads, a complete list.
    const uint64_t left = AddressSpaceLeft();
    if (left != UINT64_MAX) {
        const uint64_t fit = left / kThreadAddressSpace;
        if (fit < n) n = fit ? unsigned(fit) : 1;
    }
    return n;
}

struct Executor::Worker {
    std::condition_variable wake;
    std::function<void()> direct;  // a crew's body, for this thread alone
    bool claimed = false;          // by a crew: takes no queued task
    bool idle = false;             // in m_idle
    std::thread thread;
    std::size_t index = 0;
};

Executor::Executor(unsigned threads, const ThreadStarter& starter) {
    if (threads <= 1) return;
    GrowHeapsByWhatIsAsked();
    try {
        m_workers.reserve(threads);
        m_idle.reserve(threads);
        while (m_workers.size() < threads) {
            auto worker = std::make_unique<Worker>();
            Worker& w = *worker;
            w.index = m_workers.size();
            w.thread = StartThread(starter, [this, &w] { Loop(w); });
            m_workers.push_back(std::move(worker));
        }
    } catch (const std::system_error&) {
        // Out of threads: the pool goes on with those it has.
    } catch (const std::bad_alloc&) {
    }
    // Each worker has a table of its own before the pool is handed over: a
    // file the caller opens later (a run's list, with its lock) is in no
    // worker's copy, and is closed when the caller closes it.
    std::unique_lock lock(m_mutex);
    m_started.wait(lock, [this] { return m_onOwnTables == m_workers.size(); });
}

Executor::~Executor() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        for (auto& w : m_workers) w->wake.notify_one();
    }
    for (auto& w : m_workers) w->thread.join();
}

void Executor::Loop(Worker& me) {
    // Pool threads open and close files all the time: each on a table of
    // its own, taken before it opens any.
    (void)TakeOwnDescriptorTable();
    t_executor = this;
    t_index = me.index;
    std::unique_lock lock(m_mutex);
    ++m_onOwnTables;
    m_started.notify_one();
    for (;;) {
        if (me.direct) {
            std::function<void()> body = std::move(me.direct);
            me.direct = nullptr;
            lock.unlock();
            body();  // catches what the crew's body throws
            body = nullptr;
            lock.lock();
            me.claimed = false;
            continue;
        }
        if (!me.claimed && RunQueued(nullptr, lock)) continue;
        if (m_stop && !me.claimed) return;
        if (!me.claimed && !me.idle) {
            me.idle = true;
            m_idle.push_back(&me);
        }
        me.wake.wait(lock);
    }
}

std::size_t Executor::ThisThread() const { return t_executor == this ? t_index : SIZE_MAX; }

void Executor::Push(TaskGroup& group, std::function<void()> body) {
    Worker* woken = nullptr;
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back({&group, std::move(body)});
        ++group.m_pending;
        if (!m_idle.empty()) {
            woken = m_idle.back();
            m_idle.pop_back();
            woken->idle = false;
        }
    }
    // Woken with the mutex let go, or it would at once wait for it again.
    // It waits on its own condition and is out of m_idle: nobody else wakes
    // it, and it cannot miss this.
    if (woken) woken->wake.notify_one();
}

bool Executor::RunQueued(const TaskGroup* only, std::unique_lock<std::mutex>& lock) {
    auto it = m_queue.begin();
    if (only)
        it = std::find_if(m_queue.begin(), m_queue.end(),
                          [only](const Task& t) { return t.group == only; });
    if (it == m_queue.end()) return false;
    Task task = std::move(*it);
    m_queue.erase(it);
    lock.unlock();
    std::optional<Error> failed;
    try {
        task.body();
    } catch (...) {
        failed = ErrorOfException(std::current_exception());
    }
    task.body = nullptr;  // what it holds goes before the group hears it ended
    lock.lock();
    TaskGroup& group = *task.group;
    if (failed && !group.m_failure) group.m_failure = std::move(failed);
    if (--group.m_pending == 0 && group.m_waiting) group.m_done.notify_all();
    return true;
}

ParallelParts Executor::Parts() {
    return [this](std::size_t parts, const PartBody& body) {
        if (parts <= 1 || m_workers.empty()) {
            for (std::size_t i = 0; i < parts; ++i) body(i);
            return;
        }
        // A few runners take the parts in turn, the caller one of them: a
        // part is claimed by whoever is free, queued runners that find
        // none left end at once.
        std::atomic<std::size_t> next{0};
        std::mutex thrownMutex;
        std::exception_ptr thrown;
        const auto runParts = [&] {
            for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < parts;) {
                try {
                    body(i);
                } catch (...) {
                    std::lock_guard lock(thrownMutex);
                    if (!thrown) thrown = std::current_exception();
                }
            }
        };
        TaskGroup group(*this);
        const std::size_t helpers = std::min<std::size_t>(parts - 1, m_workers.size());
        for (std::size_t h = 0; h < helpers; ++h) group.Run(runParts);
        runParts();
        (void)group.Wait();
        if (thrown) std::rethrow_exception(thrown);
    };
}

Executor::Crew Executor::ClaimIdle(unsigned wanted) {
    std::vector<Worker*> got;
    std::lock_guard lock(m_mutex);
    got.reserve(std::min<std::size_t>(wanted, m_idle.size()));
    while (got.size() < wanted && !m_idle.empty()) {
        Worker* w = m_idle.back();
        m_idle.pop_back();
        w->idle = false;
        w->claimed = true;
        got.push_back(w);
    }
    return Crew(*this, std::move(got));
}

void Executor::Release(std::vector<Worker*>& workers) {
    std::lock_guard lock(m_mutex);
    for (Worker* w : workers) {
        w->claimed = false;
        if (m_queue.empty()) {
            // Still waiting: idle again at once, for the next claim.
            w->idle = true;
            m_idle.push_back(w);
        } else {
            w->wake.notify_one();
        }
    }
    workers.clear();
}

Executor::Crew::Crew(Crew&& other) noexcept
    : m_executor(other.m_executor), m_workers(std::move(other.m_workers)) {
    other.m_workers.clear();
}

Executor::Crew::~Crew() {
    if (!m_workers.empty()) m_executor->Release(m_workers);
}

Result<void> Executor::Crew::Run(const std::function<void(unsigned)>& body) {
    const unsigned n = Count();
    std::vector<std::optional<Error>> failures(n + 1);
    std::latch done(n);
    const auto guarded = [&](unsigned i) {
        try {
            body(i);
        } catch (...) {
            failures[i] = ErrorOfException(std::current_exception());
        }
    };
    {
        std::lock_guard lock(m_executor->m_mutex);
        for (unsigned i = 0; i < n; ++i) {
            m_workers[i]->direct = [&guarded, &done, i] {
                guarded(i + 1);
                done.count_down();  // last: Run may return at once
            };
            m_workers[i]->wake.notify_one();
        }
        // Each lets itself go once its body has ended.
        m_workers.clear();
    }
    guarded(0);
    done.wait();
    for (auto& f : failures)
        if (f) return *f;
    return {};
}

TaskGroup::~TaskGroup() { (void)Wait(); }

void TaskGroup::Run(std::function<void()> task) { m_executor.Push(*this, std::move(task)); }

Result<void> TaskGroup::Wait() {
    std::unique_lock lock(m_executor.m_mutex);
    while (m_pending) {
        if (m_executor.RunQueued(this, lock)) continue;
        m_waiting = true;
        m_done.wait(lock);
        m_waiting = false;
    }
    std::optional<Error> failure = std::move(m_failure);
    m_failure.reset();
    if (failure) return *failure;
    return {};
}

}  // namespace kelvane::os
