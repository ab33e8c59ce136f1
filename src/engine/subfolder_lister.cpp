#include "engine/subfolder_lister.h"

#include <algorithm>

namespace kelvane {
SubfolderLister::SubfolderLister(unsigned workers)
    : m_inline(workers == 1 || (workers == 0 && std::thread::hardware_concurrency() <= 1)),
      // Listings kept ahead of the caller: enough to keep every worker busy;
      // each holds the subfolders of one folder.
      m_window(std::max<std::size_t>(
          64, 16 * std::size_t(workers ? workers : std::thread::hardware_concurrency()))) {
    if (m_inline) return;
    const unsigned n = workers ? workers : std::thread::hardware_concurrency();
    try {
        for (unsigned i = 0; i < n; ++i) m_threads.emplace_back([this] { Work(); });
    } catch (...) {
        if (m_threads.empty()) throw;
    }
}

SubfolderLister::~SubfolderLister() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_work.notify_all();
    for (auto& t : m_threads) t.join();
}

void SubfolderLister::Add(const std::string& folder) {
    std::lock_guard lock(m_mutex);
    Listing listing;
    listing.folder = folder;
    m_listings.push_back(std::move(listing));
    if (m_idle) m_work.notify_one();
}

void SubfolderLister::Work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_stop) return;
        if (m_next < m_first + m_listings.size() && m_next < m_first + m_window) {
            Listing& l = m_listings[m_next++ - m_first];
            l.started = true;
            lock.unlock();
            std::vector<os::DirEntry> found;
            const bool ok = os::FindSubfolders(l.folder, found);
            lock.lock();
            l.subfolders = std::move(found);
            l.ok = ok;
            l.done = true;
            m_done.notify_one();
            continue;
        }
        ++m_idle;
        m_work.wait(lock);
        --m_idle;
    }
}

bool SubfolderLister::Take(std::size_t index, std::vector<os::DirEntry>& out) {
    std::unique_lock lock(m_mutex);
    Listing& l = m_listings[index - m_first];
    if (m_inline) {
        l.ok = os::FindSubfolders(l.folder, l.subfolders);
        l.done = true;
    } else {
        if (!l.started && m_idle) m_work.notify_all();
        m_done.wait(lock, [&] { return l.done; });
    }
    out = std::move(l.subfolders);
    const bool ok = l.ok;
    // Only the front is ever taken: drop it, and the window moves on.
    m_listings.pop_front();
    ++m_first;
    m_next = std::max(m_next, m_first);
    if (m_idle && m_next < m_first + m_listings.size()) m_work.notify_one();
    return ok;
}

}  // namespace kelvane
