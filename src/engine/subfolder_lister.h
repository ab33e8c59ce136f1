#pragma once
// The subfolder scan as tasks of the run's executor: they list the folders
// of a walk ahead of the caller and add the subfolders they find to it
// themselves, in level order; the caller is woken only once the walk has
// ended (or failed) and meanwhile, every few tens of milliseconds, reports
// how far it has come.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "engine/folder_walk.h"
#include "engine/in_order_window.h"
#include "engine/pool_tasks.h"
#include "os/directory_search.h"
#include "os/executor.h"
#include "os/spin_wait_lock.h"

namespace kelvane {

class SubfolderLister {
public:
    // Folders are listed on the executor's threads; with none, by Run itself.
    SubfolderLister(SubfolderWalk& walk, FolderList& folders, os::Executor& executor);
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
    // failure of a folder, or of a task, ends the walk with its error
    // after afterFolder was called for the folders before it.
    using AfterFolder = std::function<bool(std::size_t count)>;
    Result<void> Run(const AfterFolder& afterFolder, const std::function<bool()>& whileWaiting);

    unsigned WorkerCount() const { return m_maxTasks; }

private:
    using Lock = std::unique_lock<os::SpinWaitLock>;
    struct Listing {
        bool done = false;
        Result<void> result;
        std::vector<os::DirEntry> subfolders;
        os::FolderCounts counts;  // when the walk counts
    };
    // One task: lists folders while there are any it may take, then ends.
    void RunTask();
    void Work(Lock& lock);
    // Queues up to `count` more tasks while fewer than m_maxTasks are
    // queued or running; lock is held, and let go meanwhile.
    void StartTasks(Lock& lock, std::size_t count);
    void WorkerFailed(Error error);
    // Adds the subfolders of every listed folder at the front of the window.
    void AddListed(Lock& lock);
    bool Finished() const { return m_window.First() == m_folders.size(); }

    SubfolderWalk& m_walk;
    FolderList& m_folders;
    os::Executor& m_executor;
    const unsigned m_maxTasks;  // the executor's threads
    const std::string m_top;    // folders[0], which tasks read without the mutex

    os::SpinWaitLock m_mutex;
    std::condition_variable_any m_done;  // Run waits here for the end of the walk
    // Guarded by m_mutex: everything below but m_bases and m_tasks, and
    // m_walk and m_folders, which only the thread holding the mutex adds
    // to; a task copies the path of its folder before it releases the mutex.
    InOrderWindow<Listing> m_window;      // First(): the next folder to add from
    std::vector<std::size_t> m_reported;  // counts after folders Run has not reported yet
    bool m_stop = false;
    std::optional<Error> m_failure;  // the walk's failure (a folder's or a task's)
    // Each pool thread's way to the walk's top, made by its first task and
    // used by that thread alone (the descriptors a thread opens are its own).
    std::vector<std::unique_ptr<os::WalkBase>> m_bases;
    PoolTasks m_tasks;  // waited for by the destructor
};

}  // namespace kelvane
