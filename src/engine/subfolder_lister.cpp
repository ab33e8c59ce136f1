#include "engine/subfolder_lister.h"

#include <algorithm>
#include <chrono>
#include <string>

namespace kelvane {
namespace {

// Listings kept ahead of the folder whose subfolders are added next: enough
// to keep every worker busy past a slow folder; each holds the subfolders of
// one folder.
std::size_t WindowFor(unsigned workers) {
    return std::max<std::size_t>(64, 16 * std::size_t(workers));
}

// Folders one worker lists before it takes the mutex again.
constexpr std::size_t kClaimAtMost = 16;

// How often Run looks at the count while the workers walk.
constexpr auto kReportEvery = std::chrono::milliseconds(40);

}  // namespace

SubfolderLister::SubfolderLister(SubfolderWalk& walk, FolderList& folders, os::Executor& executor)
    : m_walk(walk),
      m_folders(folders),
      m_executor(executor),
      m_maxTasks(executor.Threads()),
      m_top(folders[0]),
      m_window(WindowFor(std::max(1u, m_maxTasks))),
      m_bases(m_maxTasks),
      m_tasks(executor) {}

SubfolderLister::~SubfolderLister() {
    {
        Lock lock(m_mutex);
        m_stop = true;
    }
    m_tasks.Wait();
}

void SubfolderLister::StartTasks(Lock& lock, std::size_t count) {
    m_tasks.Start(lock, count, m_stop, [this] { RunTask(); });
}

void SubfolderLister::RunTask() {
    m_tasks.RunOne(
        m_mutex, [this](Lock& lock) { Work(lock); },
        [this](Error error) { WorkerFailed(std::move(error)); });
}

void SubfolderLister::WorkerFailed(Error error) {
    // The walk's failure: Run hears of it, and the other tasks stop.
    Lock lock(m_mutex);
    m_tasks.Ended();
    if (!m_failure) m_failure = std::move(error);
    m_stop = true;
    m_done.notify_all();
}

void SubfolderLister::AddListed(Lock& lock) {
    const std::size_t before = m_folders.size();
    while (!m_failure && !Finished()) {
        const std::size_t k = m_window.First();
        Listing& l = m_window.At(k);
        if (!l.done) break;
        if (!l.result && !IsUnreadableFolder(l.result.error())) {
            m_failure = l.result.error();
            break;
        }
        m_walk.AddListedSubfolders(k, l.subfolders, l.counts);
        m_reported.push_back(m_walk.SubfolderCount());
        m_window.PopFront();
    }
    if (m_failure || Finished()) {
        m_stop = true;
        m_done.notify_all();
    } else if (m_folders.size() > before || m_window.CanStart(m_folders.size())) {
        // A task for every few folders there are to list.
        const std::size_t ready =
            std::min(m_folders.size(), m_window.First() + m_window.Limit()) - m_window.Next();
        StartTasks(lock, (ready + kClaimAtMost - 1) / kClaimAtMost);
    }
}

void SubfolderLister::Work(Lock& lock) {
    // Folders claimed in one go: a folder is listed in some microseconds,
    // so taking the mutex for each one would make the tasks queue on it.
    std::vector<std::size_t> claimed;
    std::vector<std::string> paths;
    std::vector<bool> skip;
    std::vector<Listing> listed;
    // Folders are opened from the walk's top, held by this thread.
    std::unique_ptr<os::WalkBase> temporary;
    const std::size_t thread = m_executor.ThisThread();
    std::unique_ptr<os::WalkBase>& base = thread < m_bases.size() ? m_bases[thread] : temporary;
    for (;;) {
        if (m_stop) return;
        if (m_window.CanStart(m_folders.size())) {
            // A share of what is there, so that the other workers find some too.
            const std::size_t ready =
                std::min(m_folders.size(), m_window.First() + m_window.Limit()) - m_window.Next();
            const std::size_t take =
                std::clamp<std::size_t>(ready / (2 * m_maxTasks + 1), 1, kClaimAtMost);
            claimed.clear();
            paths.resize(take);
            skip.resize(take);
            for (std::size_t i = 0; i < take; ++i) {
                claimed.push_back(m_window.Start());
                // A folder known to hold no folders is not read at all.
                skip[i] = m_walk.HoldsNoFolders(claimed.back());
                if (!skip[i]) paths[i] = m_folders[claimed.back()];
            }
            lock.unlock();
            if (!base) base = std::make_unique<os::WalkBase>(m_top);
            listed.resize(take);
            for (std::size_t i = 0; i < take; ++i) {
                listed[i].subfolders.clear();
                listed[i].counts = {};
                listed[i].result = skip[i] ? Result<void>()
                                           : m_walk.List(paths[i], listed[i].subfolders,
                                                         listed[i].counts, *base, claimed[i]);
                listed[i].done = true;
            }
            lock.lock();
            if (m_stop) return;
            bool first = false;
            for (std::size_t i = 0; i < take; ++i) {
                first |= claimed[i] == m_window.First();
                m_window.At(claimed[i]) = std::move(listed[i]);
            }
            if (first) AddListed(lock);
            continue;
        }
        return;  // started again when there are folders to list
    }
}

Result<void> SubfolderLister::Run(const AfterFolder& afterFolder,
                                  const std::function<bool()>& whileWaiting) {
    if (m_maxTasks == 0) {
        // Listed here, one folder at a time.
        std::vector<os::DirEntry> found;
        os::FolderCounts counts;
        os::WalkBase base(m_folders[0]);
        for (std::size_t k = 0; k < m_folders.size(); ++k) {
            found.clear(), counts = {};
            auto listed = m_walk.HoldsNoFolders(k)
                              ? Result<void>()
                              : m_walk.List(m_folders[k], found, counts, base, k);
            if (!listed && !IsUnreadableFolder(listed.error())) return listed;
            if (!listed) found.clear(), counts = {};
            m_walk.AddListedSubfolders(k, found, counts);
            if (!afterFolder(m_walk.SubfolderCount())) return {};
        }
        return {};
    }
    std::vector<std::size_t> counts;
    std::size_t reported = 0;
    // Stopped by the caller: the workers stop adding, and the list ends with
    // the folders of the last one reported, as if it had been walked alone.
    const auto stopHere = [&] {
        Lock stopping(m_mutex);
        m_stop = true;
        m_folders.resize(1 + reported);
        return Result<void>();
    };
    Lock lock(m_mutex);
    StartTasks(lock, 1);  // folder 0 is there from the start
    for (;;) {
        const bool ended = m_stop;
        counts.clear();
        counts.swap(m_reported);
        lock.unlock();
        for (const std::size_t count : counts) {
            reported = count;
            if (!afterFolder(count)) return stopHere();
        }
        if (counts.empty() && !ended && !whileWaiting()) return stopHere();
        lock.lock();
        if (ended && m_reported.empty()) break;
        m_done.wait_for(lock, kReportEvery, [&] { return m_stop; });
    }
    if (m_failure) return *m_failure;
    return {};
}

}  // namespace kelvane
