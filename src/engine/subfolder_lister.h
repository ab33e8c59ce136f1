#pragma once
// Lists the subfolders of queued folders on worker threads, ahead of the
// caller, who takes the listings back in queue order. The subfolder scan is
// a walk in level order, so the folders to list are known well ahead.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "core/thread_start.h"
#include "engine/in_order_window.h"
#include "engine/worker_threads.h"
#include "os/directory_search.h"

namespace kelvane {

class SubfolderLister {
public:
    // workers 0: one per core; 1 (or no thread could start): each folder is
    // listed by Take itself. cancelRequested ends a wait in Take;
    // whileWaiting is called every few tens of milliseconds meanwhile.
    SubfolderLister(unsigned workers, const std::atomic<bool>& cancelRequested,
                    std::function<void()> whileWaiting = {}, const ThreadStarter& starter = {});
    ~SubfolderLister();
    SubfolderLister(const SubfolderLister&) = delete;
    SubfolderLister& operator=(const SubfolderLister&) = delete;

    // Queues a folder (path ending in "/"); its index is the count of earlier calls.
    void Add(const std::string& folder);
    // How many folders past the one taken next are worth queueing: the
    // workers list no further ahead.
    std::size_t Window() const { return m_window.Limit(); }
    // The subfolders of the folder queued as index (taken in order 0, 1,
    // ...), as os::FindSubfolders gives them, or its failure (or that of a
    // worker). Once cancelRequested is set, gives up waiting: out is empty.
    Result<void> Take(std::size_t index, std::vector<os::DirEntry>& out);

    unsigned WorkerCount() const { return m_threads.Count(); }

private:
    struct Listing {
        std::string folder;
        bool done = false;
        Result<void> result;
        std::vector<os::DirEntry> subfolders;
    };
    void Work();
    void WorkerFailed(Error error);

    const std::atomic<bool>& m_cancelRequested;
    std::function<void()> m_whileWaiting;

    std::mutex m_mutex;
    std::condition_variable m_work;  // workers wait here for a folder to list
    std::condition_variable m_done;  // Take waits here for its listing
    // Guarded by m_mutex: everything below but m_threads (which only the
    // constructor and the destructor touch).
    InOrderWindow<Listing> m_window;
    std::size_t m_queued = 0;  // folders added so far
    std::size_t m_idle = 0;    // workers waiting on m_work
    bool m_stop = false;
    std::optional<Error> m_failure;  // a worker's own failure (not a folder's)
    WorkerThreads m_threads;
};

}  // namespace kelvane
