#pragma once
// The run's pipeline: folders are listed and their rows computed on a pool of
// worker threads, while the caller's thread takes the rows back in entry
// order, writes them and makes the cancellation checks. Memory stays bounded:
// only a window of folders is listed ahead, and only so many rows wait to be
// written.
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
#include "engine/row_builder.h"
#include "engine/worker_threads.h"
#include "os/directory_search.h"
#include "os/entry_list.h"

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
// filtered), or says why the folder fails the run. Called on any worker
// thread; place tells the search how that thread reaches the folder.
using ListFolderFn = std::function<Result<void>(const std::string& folder, FolderItems& out,
                                                const os::FolderPlace& place)>;

class RowPipeline {
public:
    // readsFiles: rows read file contents (checksums), so chunks are cut by
    // bytes as well. workers 0: one per usable processor; 1: everything on the calling
    // thread, as when no worker thread can be started (starter: the seam
    // through which tests make that happen); with fewer threads than asked
    // for, the pipeline runs with those it got.
    RowPipeline(const FolderList& folders, ListFolderFn listFolder, const RowBuilder& rows,
                bool readsFiles, unsigned workers, const ThreadStarter& starter = {});
    ~RowPipeline();  // stops the workers and waits for them
    RowPipeline(const RowPipeline&) = delete;
    RowPipeline& operator=(const RowPipeline&) = delete;

    // Hands the items of folder k (taken in order 0, 1, ...) to visit, in
    // entry order: the row's text for a row (CR LF included), null for an
    // item skipped. visit
    // returns false to stop the run; ForEachItem then gives false. A failure
    // while the folder was listed or a row computed (or of a worker itself)
    // comes back as the error, after the items before it were visited.
    using Visit = std::function<bool(const std::string* row)>;
    Result<bool> ForEachItem(std::size_t k, const Visit& visit);

    // Stops listing and computing ahead (also done by the destructor).
    void Stop();

    // Called on the caller's thread every few tens of milliseconds while
    // ForEachItem waits for the workers (a large file being read), so that
    // the window repaints and its Cancel button can be pressed meanwhile.
    void SetWhileWaiting(std::function<void()> whileWaiting) {
        m_whileWaiting = std::move(whileWaiting);
    }

    unsigned WorkerCount() const { return m_threads.Count(); }

private:
    struct Chunk {
        std::size_t begin = 0, end = 0;
        std::vector<std::string> rows;  // one per item; empty for skipped items
        std::size_t rowCount = 0;
        uint64_t bytes = 0;  // of the files its rows read
        bool done = false;
        std::size_t failedAt = SIZE_MAX;  // item index of a failure
        std::optional<Error> error;
    };
    struct Folder {
        enum class State { Pending, Listing, Listed } state = State::Pending;
        std::size_t index = 0;      // in the folder list
        std::string path;           // its path, made once for all its rows
        unsigned largeThreads = 0;  // threads a group of its large files keeps busy
        FolderItems items;
        std::deque<Chunk> chunks;
        std::size_t nextChunk = 0;  // next chunk to hand out
        std::optional<Error> listError;
    };

    void Work();
    void WorkerFailed(Error error);
    bool Inline() const { return m_threads.Count() == 0; }
    void WaitUntil(std::unique_lock<std::mutex>& lock, const void* awaited,
                   const std::function<bool()>& ready);
    // A worker finished a listing or a chunk; lock is held, and released
    // for a moment when the writer waits for what was finished.
    void Completed(const void* what, std::unique_lock<std::mutex>& lock);
    void ListFolder(std::size_t k, Folder& folder, os::WalkBase& base);
    // Chunks computed by one worker in one go; their checksums are computed
    // together, so that small folders' files share the digest lanes.
    struct Task {
        Folder* folder;
        Chunk* chunk;
    };
    void ComputeChunks(std::span<const Task> tasks, RowCaches& caches);
    void SplitIntoChunks(Folder& folder) const;
    Folder& StartFolder();  // claims the next folder to list

    const FolderList& m_folders;
    ListFolderFn m_listFolder;
    const RowBuilder& m_rows;
    const bool m_readsFiles;
    // The workers asked for (fixed before any starts; Count() grows while
    // they start): how the large files of a folder are shared out.
    const unsigned m_plannedWorkers;
    std::size_t m_batchFolders = 1;  // at most this many folders in one lister's batch

    std::mutex m_mutex;
    std::condition_variable m_workReady;  // workers wait here
    std::condition_variable m_progress;   // the writing thread waits here
    // Guarded by m_mutex: the window (which folders are listed, and their
    // states), the counters and flags below, and each Folder's and Chunk's
    // bookkeeping (state, nextChunk, done). A Folder's items and a Chunk's
    // rows are filled by the one worker that claimed them with the mutex
    // released, and read by the writer only once their state says they are
    // done.
    InOrderWindow<Folder> m_window;   // folders listed ahead of the one being written
    std::size_t m_rowsAhead = 0;      // rows computed or being computed, not yet written
    std::size_t m_itemsAhead = 0;     // entries of listed folders not yet written
    std::size_t m_chunksWaiting = 0;  // listed chunks not yet handed out
    std::size_t m_writerChunk = 0;    // the chunk of the first folder the writer needs next
    // What the writer waits for (a Folder to be listed, or a Chunk): only its
    // completion wakes the writer.
    const void* m_awaited = nullptr;
    bool m_stop = false;
    std::optional<Error> m_failure;  // a worker's own failure (not a folder's or a row's)

    std::function<void()> m_whileWaiting;  // the writer's alone
    RowCaches m_inlineCaches;              // the writer's, when the run computes its rows itself
    os::WalkBase m_inlineBase;             // the same
    WorkerThreads m_threads;               // started by the constructor, joined by Stop
};

}  // namespace kelvane
