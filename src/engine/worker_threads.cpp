#include "engine/worker_threads.h"

#include <exception>
#include <system_error>

#include "os/worker_resources.h"

namespace kelvane {

namespace {

// What one worker maps, at most: its stack, its heap arena (the C library
// reserves 64 MiB of address space for each thread's), its read buffers and
// the threads it starts for the checksums of a large file.
constexpr uint64_t kWorkerAddressSpace = uint64_t(128) << 20;

}  // namespace

unsigned WorkerThreadsFor(unsigned asked) {
    if (asked) return asked;
    unsigned n = os::UsableProcessors();
    // Under a memory limit, a thread too many would leave the run without
    // room for its buffers halfway through: fewer workers, a complete list.
    const uint64_t left = os::AddressSpaceLeft();
    if (left != UINT64_MAX) {
        const uint64_t fit = left / kWorkerAddressSpace;
        if (fit < n) n = fit ? unsigned(fit) : 1;
    }
    return n;
}

unsigned WorkerThreads::Start(unsigned count, const std::function<void()>& body,
                              const std::function<void(Error)>& failed,
                              const ThreadStarter& starter) {
    const auto guarded = [body, failed] {
        // Workers open and close files all the time: each on a table of its
        // own, taken before it opens any.
        (void)os::TakeOwnDescriptorTable();
        try {
            body();
        } catch (...) {
            failed(ErrorOfException(std::current_exception()));
        }
    };
    try {
        m_threads.reserve(count);
        while (m_threads.size() < count) m_threads.push_back(StartThread(starter, guarded));
    } catch (const std::system_error&) {
        // Out of threads: the pool goes on with those it has.
    } catch (const std::bad_alloc&) {
    }
    return Count();
}

void WorkerThreads::Join() {
    for (auto& t : m_threads)
        if (t.joinable()) t.join();
    m_threads.clear();
}

}  // namespace kelvane
