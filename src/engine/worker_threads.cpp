#include "engine/worker_threads.h"

#include <exception>
#include <system_error>

#include "os/worker_resources.h"

namespace kelvane {

unsigned WorkerThreadsFor(unsigned asked) {
    if (asked) return asked;
    return os::UsableProcessors();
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
