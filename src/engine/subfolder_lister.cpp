#include "engine/subfolder_lister.h"

#include <algorithm>
#include <chrono>
#include <exception>

namespace kelvane {
namespace {

// Listings kept ahead of the caller: enough to keep every worker busy; each
// holds the subfolders of one folder.
std::size_t WindowFor(unsigned workers) {
    return std::max<std::size_t>(64, 16 * std::size_t(WorkerThreadsFor(workers)));
}

}  // namespace

SubfolderLister::SubfolderLister(unsigned workers, const std::atomic<bool>& cancelRequested,
                                 std::function<void()> whileWaiting, const ThreadStarter& starter)
    : m_cancelRequested(cancelRequested),
      m_whileWaiting(std::move(whileWaiting)),
      m_window(WindowFor(workers)) {
    const unsigned n = WorkerThreadsFor(workers);
    if (n > 1)
        m_threads.Start(
            n, [this] { Work(); }, [this](Error e) { WorkerFailed(std::move(e)); }, starter);
}

SubfolderLister::~SubfolderLister() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_work.notify_all();
    m_threads.Join();
}

void SubfolderLister::Add(const std::string& folder) {
    std::lock_guard lock(m_mutex);
    m_window.At(m_queued++).folder = folder;
    if (m_idle) m_work.notify_one();
}

void SubfolderLister::WorkerFailed(Error error) {
    // The scan's failure: Take hears of it, and the other workers stop.
    std::lock_guard lock(m_mutex);
    m_failure = std::move(error);
    m_stop = true;
    m_done.notify_all();
    m_work.notify_all();
}

void SubfolderLister::Work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_stop) return;
        if (m_window.CanStart(m_queued)) {
            Listing& l = m_window.At(m_window.Start());
            lock.unlock();
            std::vector<os::DirEntry> found;
            Result<void> result = os::FindSubfolders(l.folder, found);
            lock.lock();
            l.subfolders = std::move(found);
            l.result = std::move(result);
            l.done = true;
            m_done.notify_one();
            continue;
        }
        ++m_idle;
        m_work.wait(lock);
        --m_idle;
    }
}

Result<void> SubfolderLister::Take(std::size_t index, std::vector<os::DirEntry>& out) {
    std::unique_lock lock(m_mutex);
    out.clear();
    Listing& l = m_window.At(index);
    if (m_threads.Count() == 0) {
        // Listed here, with no lock needed by anyone else.
        m_window.Start();
        l.result = os::FindSubfolders(l.folder, l.subfolders);
        l.done = true;
    } else {
        if (!m_window.Started(index) && m_idle) m_work.notify_all();
        const auto ready = [&] { return l.done || m_failure.has_value(); };
        while (!m_done.wait_for(lock, std::chrono::milliseconds(40), ready)) {
            if (m_cancelRequested.load()) return {};
            if (m_whileWaiting) {
                lock.unlock();
                m_whileWaiting();
                lock.lock();
            }
        }
        if (!l.done) return *m_failure;
    }
    out = std::move(l.subfolders);
    Result<void> result = std::move(l.result);
    // Only the front is ever taken: drop it, and the window moves on.
    m_window.PopFront();
    if (m_idle && m_window.CanStart(m_queued)) m_work.notify_one();
    return result;
}

}  // namespace kelvane
