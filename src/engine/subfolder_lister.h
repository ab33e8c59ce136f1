#pragma once
// Lists the subfolders of queued folders on worker threads, ahead of the
// caller, who takes the listings back in queue order. The subfolder scan is
// a walk in level order, so the folders to list are known well ahead.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os/directory_search.h"

namespace kelvane {

class SubfolderLister {
public:
    // workers 0: one per core; 1: each folder is listed by Take itself.
    explicit SubfolderLister(unsigned workers);
    ~SubfolderLister();
    SubfolderLister(const SubfolderLister&) = delete;
    SubfolderLister& operator=(const SubfolderLister&) = delete;

    // Queues a folder (path ending in "/"); its index is the count of earlier calls.
    void Add(const std::string& folder);
    // How many folders past the one taken next are worth queueing: the
    // workers list no further ahead.
    std::size_t Window() const { return m_window; }
    // The subfolders of the folder queued as index (taken in order 0, 1, ...),
    // as os::FindSubfolders gives them; false when it cannot be read.
    bool Take(std::size_t index, std::vector<os::DirEntry>& out);

private:
    struct Listing {
        std::string folder;
        bool started = false, done = false, ok = false;
        std::vector<os::DirEntry> subfolders;
    };
    void Work();

    const bool m_inline;
    const std::size_t m_window;
    std::mutex m_mutex;
    std::condition_variable m_work, m_done;
    std::deque<Listing> m_listings;  // index m_first, m_first + 1, ...
    std::size_t m_first = 0;
    std::size_t m_next = 0;  // the next index to start
    std::size_t m_idle = 0;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

}  // namespace kelvane
