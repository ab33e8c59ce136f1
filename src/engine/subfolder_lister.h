#pragma once
// The subfolder scan's threads: workers list the folders of a walk ahead of
// the caller and add the subfolders they find to it themselves, in level
// order; the caller is woken only once the walk has ended (or failed) and
// meanwhile, every few tens of milliseconds, reports how far it has come.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "core/result.h"
#include "core/thread_start.h"
#include "engine/folder_walk.h"
#include "engine/in_order_window.h"
#include "engine/worker_threads.h"
#include "os/directory_search.h"

namespace kelvane {

class SubfolderLister {
public:
    // workers 0: one per usable processor; 1 (or no thread could start):
    // every folder is listed by Run itself.
    SubfolderLister(SubfolderWalk& walk, FolderList& folders, unsigned workers,
                    const ThreadStarter& starter = {});
    ~SubfolderLister();
    SubfolderLister(const SubfolderLister&) = delete;
    SubfolderLister& operator=(const SubfolderLister&) = delete;

    // Lists folders[0], folders[1], ... until the walk ends, each folder's
    // subfolders added (walk.AddListedSubfolders) in folder order whatever
    // thread listed it. afterFolder(count) is called on this thread for every
    // folder in turn once its subfolders are in, with the walk's
    // SubfolderCount then; whileWaiting when no folder was done for a while.
    // Either returns false to stop the walk there: Run gives success, and
    // folders ends with the subfolders of the last folder reported.
    // An unreadable folder (IsUnreadableFolder) adds nothing; another
    // failure of a folder, or of a worker, ends the walk with its error
    // after afterFolder was called for the folders before it.
    using AfterFolder = std::function<bool(std::size_t count)>;
    Result<void> Run(const AfterFolder& afterFolder, const std::function<bool()>& whileWaiting);

    unsigned WorkerCount() const { return m_threads.Count(); }

private:
    struct Listing {
        bool done = false;
        Result<void> result;
        std::vector<os::DirEntry> subfolders;
        os::FolderCounts counts;  // when the walk counts
    };
    void Work();
    void WorkerFailed(Error error);
    // Adds the subfolders of every listed folder at the front of the window.
    void AddListed(std::unique_lock<std::mutex>& lock);
    bool Finished() const { return m_window.First() == m_folders.size(); }

    SubfolderWalk& m_walk;
    FolderList& m_folders;
    const unsigned m_asked;  // workers asked for, read once (it depends on what is mapped)

    std::mutex m_mutex;
    std::condition_variable m_work;  // workers wait here for a folder to list
    std::condition_variable m_done;  // Run waits here for the end of the walk
    // Guarded by m_mutex: everything below but m_threads (which only the
    // constructor and the destructor touch), and m_walk and m_folders, which
    // only the thread holding the mutex adds to; a worker copies the path of
    // its folder before it releases the mutex.
    InOrderWindow<Listing> m_window;      // First(): the next folder to add from
    std::vector<std::size_t> m_reported;  // counts after folders Run has not reported yet
    std::size_t m_idle = 0;               // workers waiting on m_work
    bool m_stop = false;
    std::optional<Error> m_failure;  // the walk's failure (a folder's or a worker's)
    WorkerThreads m_threads;
};

}  // namespace kelvane
