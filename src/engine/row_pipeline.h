#pragma once
// The run's pipeline: folders are listed and their rows computed as tasks of
// the run's executor, while the caller's thread takes the rows back in entry
// order, writes them and makes the cancellation checks. Memory stays bounded:
// only a window of folders is listed ahead, and only so many rows, of so
// many bytes in all, wait to be written, whatever the number of workers.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "core/thread_start.h"
#include "engine/folder_walk.h"
#include "engine/in_order_window.h"
#include "engine/pool_tasks.h"
#include "engine/row_builder.h"
#include "os/directory_search.h"
#include "os/entry_list.h"
#include "os/executor.h"
#include "os/spin_wait_lock.h"

namespace kelvane {

// The entries of one folder's listing that the run must act on, in order:
// each is a row to write, or is skipped with a cancellation check after it.
struct FolderItems {
    os::EntryList entries;
    std::vector<bool> isRow;  // one per entry

    std::size_t Count() const { return entries.Count(); }
    void Add(const os::DirEntry& entry, bool row) {
        entries.Add(entry);
        isRow.push_back(row);
    }
};

// Appends the items of one folder in order (every include pattern's entries,
// filtered), or says why the folder fails the run. Called on any pool
// thread; place tells the search how that thread reaches the folder.
// index: the folder's in the folder list.
using ListFolderFn = std::function<Result<void>(const std::string& folder, FolderItems& out,
                                                const os::FolderPlace& place, std::size_t index)>;

class RowPipeline {
public:
    // readsFiles: rows read file contents (checksums), so chunks are cut by
    // bytes as well. Folders are listed and rows computed on the executor's
    // threads; with none, everything runs on the calling thread.
    RowPipeline(const FolderList& folders, ListFolderFn listFolder, const RowBuilder& rows,
                bool readsFiles, os::Executor& executor);
    // The same on an executor of its own of os::WorkerThreadsFor(workers)
    // threads (1: none); starter: the seam through which tests make thread
    // starts fail.
    RowPipeline(const FolderList& folders, ListFolderFn listFolder, const RowBuilder& rows,
                bool readsFiles, unsigned workers, const ThreadStarter& starter = {});
    ~RowPipeline();  // stops the tasks and waits for them
    RowPipeline(const RowPipeline&) = delete;
    RowPipeline& operator=(const RowPipeline&) = delete;

    // Hands the items of folder k (taken in order 0, 1, ...) to visit, in
    // entry order: the row's text for a row (CR LF included), null for an
    // item skipped. visit
    // returns false to stop the run; ForEachItem then gives false. A failure
    // while the folder was listed or a row computed (or of a task itself)
    // comes back as the error, after the items before it were visited.
    // Once the cancel flag (CancelWhen) is set, the items finished before
    // it are still handed out, in order, up to the first that was not; then
    // ForEachItem gives false.
    using Visit = std::function<bool(const std::string* row)>;
    Result<bool> ForEachItem(std::size_t k, const Visit& visit);

    // Stops listing and computing ahead (also done by the destructor).
    void Stop();

    // Called on the caller's thread every few tens of milliseconds while
    // ForEachItem waits for the tasks (a large file being read), so that
    // the window repaints and its Cancel button can be pressed meanwhile.
    // Without pool threads the caller reads the files itself: it is called
    // as often between the blocks of a large file.
    void SetWhileWaiting(std::function<void()> whileWaiting);

    // The run's cancel flag. A row finished after it was set may hold values
    // that the cancel cut short (a large file's read, a folder's totals), so
    // it is never handed out; one finished before it is, and so is every
    // such row before it, however far ahead it was computed.
    void CancelWhen(const std::atomic<bool>& flag) {
        Lock lock(m_mutex);  // the tasks started already read it
        m_cancel = &flag;
    }

    // Tasks that run at once (0: everything on the calling thread).
    unsigned WorkerCount() const { return m_maxTasks; }

private:
    RowPipeline(const FolderList& folders, ListFolderFn listFolder, const RowBuilder& rows,
                bool readsFiles, std::unique_ptr<os::Executor> own, os::Executor* executor);

    struct Chunk {
        std::size_t begin = 0, end = 0;
        // The rows of its items one after another (in one allocation, not
        // one per row); ends[i - begin]: where item i's row ends (a skipped
        // item's is empty).
        std::string text;
        std::vector<uint32_t> ends;
        std::size_t rowCount = 0;
        std::size_t large = 0;  // files its rows read block by block, side by side
        uint64_t bytes = 0;     // of the files its rows read
        bool done = false;
        bool cut = false;                 // done after the cancel (CancelWhen)
        std::size_t owner = SIZE_MAX;     // the pool thread that computed it
        std::size_t failedAt = SIZE_MAX;  // item index of a failure
        // Where its task stopped because the rows waiting to be written
        // filled their room; the writer computes the rest itself.
        std::size_t stoppedAt = SIZE_MAX;
        std::optional<Error> error;
        // The end of the items computed.
        std::size_t Computed() const { return std::min({end, failedAt, stoppedAt}); }
    };
    struct Folder {
        enum class State { Pending, Listing, Listed } state = State::Pending;
        std::size_t index = 0;         // in the folder list
        std::size_t owner = SIZE_MAX;  // the pool thread that listed it
        std::string path;              // its path, made once for all its rows
        unsigned largeThreads = 0;     // threads a group of its large files keeps busy
        FolderItems items;
        std::vector<Chunk> chunks;  // made at once, never added to: references stay
        std::size_t nextChunk = 0;  // next chunk to hand out
        bool cut = false;           // listed after the cancel (CancelWhen)
        std::optional<Error> listError;
    };
    // What the writer is done with, freed by a task on the thread that made
    // it: the writer's time is the run's, and a free on another thread's
    // heap waits for that heap's lock.
    struct Written {
        std::string text;
        std::vector<uint32_t> ends;
        FolderItems items;
        std::vector<Chunk> chunks;
        std::string path;
    };
    // What a pool thread keeps from one task of this pipeline to the next
    // (its buffers, its descriptor of the walk's top).
    struct ThreadState {
        RowCaches caches;
        os::WalkBase base;
        std::vector<Written> freeing;  // swapped with m_written, so both keep their room
    };
    using Lock = std::unique_lock<os::SpinWaitLock>;

    // One task: lists folders and computes chunks while there are any it
    // may take, then ends (a pool thread is then free for other work).
    void RunTask();
    void Work(Lock& lock);
    // Whether a task may list the next folder now.
    bool CanList() const;
    // The earliest listed chunk a task may take, with its folder; null when
    // there is none.
    Chunk* NextChunk(Folder*& folder);
    // Lists folders ahead and computes their first chunks; lock is held, and
    // let go meanwhile.
    void ListAhead(Lock& lock, ThreadState& state);
    ThreadState& StateOfThisThread(std::unique_ptr<ThreadState>& temporary);
    // Queues up to `count` more tasks while fewer than m_maxTasks are
    // queued or running (as if that many idle workers were woken); lock is
    // held, and let go meanwhile.
    void StartTasks(Lock& lock, std::size_t count);
    // Work there is for more tasks: a chunk each, a batch of folders each.
    std::size_t TasksForTheWork() const;
    void WorkerFailed(Error error);
    bool Inline() const { return m_maxTasks == 0; }
    bool CancelHeard() const { return m_cancel && m_cancel->load(); }
    void WaitUntil(Lock& lock, const void* awaited, const std::function<bool()>& ready);
    // A task finished a listing or a chunk; lock is held, and released
    // for a moment when the writer waits for what was finished.
    void Completed(const void* what, Lock& lock);
    void ListFolder(std::size_t k, Folder& folder, os::WalkBase& base);
    // Chunks computed by one task in one go; their checksums are computed
    // together, so that small folders' files share the digest lanes.
    struct Task {
        Folder* folder;
        Chunk* chunk;
    };
    void ComputeChunks(std::span<const Task> tasks, RowCaches& caches);
    // Hands items [chunk.begin, end) of a computed chunk to visit; false
    // when visit stopped. The lock is not held.
    bool VisitItems(const Folder& folder, const Chunk& chunk, std::size_t end, const Visit& visit);
    // Computes items [from, end) of folder on this thread, a piece at a
    // time, and hands each piece to visit before the next is computed.
    Result<bool> ComputeAndVisit(Folder& folder, std::size_t from, std::size_t end,
                                 const Visit& visit);
    // Whether the rows waiting to be written fill their room: tasks then
    // compute only what the writer needs next.
    bool Full() const;
    void SplitIntoChunks(Folder& folder) const;
    Folder& StartFolder();  // claims the next folder to list

    std::unique_ptr<os::Executor> m_ownExecutor;  // when made with a worker count
    os::Executor& m_executor;
    const FolderList& m_folders;
    ListFolderFn m_listFolder;
    const RowBuilder& m_rows;
    const bool m_readsFiles;
    const unsigned m_maxTasks;  // the executor's threads
    // How the large files of a folder are shared out (at least 1).
    const unsigned m_plannedWorkers;
    std::size_t m_batchFolders = 1;  // at most this many folders in one lister's batch

    os::SpinWaitLock m_mutex;
    std::condition_variable_any m_progress;  // the writing thread waits here
    // Guarded by m_mutex: the window (which folders are listed, and their
    // states), the counters and flags below, and each Folder's and Chunk's
    // bookkeeping (state, nextChunk, done). A Folder's items and a Chunk's
    // rows are filled by the one task that claimed them with the mutex
    // released, and read by the writer only once their state says they are
    // done.
    InOrderWindow<Folder> m_window;  // folders listed ahead of the one being written
    std::size_t m_rowsAhead = 0;     // rows computed or being computed, not yet written
    // The bytes of the rows computed and not yet written (added to by tasks
    // with the mutex released, row by row).
    std::atomic<uint64_t> m_textAhead{0};
    std::size_t m_itemsAhead = 0;     // entries of listed folders not yet written
    std::size_t m_chunksWaiting = 0;  // listed chunks not yet handed out
    std::size_t m_writerChunk = 0;    // the chunk of the first folder the writer needs next
    // What the writer waits for (a Folder to be listed, or a Chunk): only its
    // completion wakes the writer.
    const void* m_awaited = nullptr;
    bool m_stop = false;
    std::optional<Error> m_failure;  // a task's own failure (not a folder's or a row's)
    // For the tasks to free: m_written[t] what pool thread t made, the last
    // what the writer made itself.
    std::vector<std::vector<Written>> m_written;

    const std::atomic<bool>* m_cancel = nullptr;
    std::function<void()> m_whileWaiting;  // the writer's alone
    std::string m_rowText;                 // the same: the row being visited
    RowCaches m_inlineCaches;              // the writer's, when the run computes its rows itself
    os::WalkBase m_inlineBase;             // the same
    // One per pool thread, made by its first task, used by that thread alone.
    std::vector<std::unique_ptr<ThreadState>> m_states;
    PoolTasks m_tasks;  // waited for by Stop
};

}  // namespace kelvane
