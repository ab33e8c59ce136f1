#pragma once
// The run's pipeline: folders are listed and their rows computed on a pool of
// worker threads, while the caller's thread takes the rows back in entry
// order, writes them and makes the cancellation checks. Memory stays bounded:
// only a window of folders is listed ahead, and only so many rows wait to be
// written.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/folder_walk.h"
#include "engine/row_builder.h"
#include "os/directory_search.h"

namespace kelvane {

// One entry of a folder's listing that the run must act on: a row to write,
// or an entry skipped with a cancellation check after it.
struct ListItem {
    bool isRow = false;
    os::DirEntry entry;
};

// Appends the items of one folder in order (every include pattern's entries,
// filtered). Called on any worker thread.
using ListFolderFn = std::function<void(const std::string& folder, std::vector<ListItem>& out)>;

class RowPipeline {
public:
    // readsFiles: rows read file contents (checksums), so chunks are cut by
    // bytes as well. workers 0: one per core; 1: everything on the calling
    // thread.
    RowPipeline(const FolderList& folders, ListFolderFn listFolder, const RowBuilder& rows,
                bool readsFiles, unsigned workers);
    ~RowPipeline();  // stops the workers and waits for them
    RowPipeline(const RowPipeline&) = delete;
    RowPipeline& operator=(const RowPipeline&) = delete;

    // Hands the items of folder k (taken in order 0, 1, ...) to visit, in
    // entry order, with the row's text for a row (CR LF included). visit
    // returns false to stop the run; ForEachItem then returns false. A
    // failure while the folder was listed or a row computed is rethrown here,
    // after the items before it were visited.
    using Visit = std::function<bool(const ListItem& item, const std::string* row)>;
    bool ForEachItem(std::size_t k, const Visit& visit);

    // Stops listing and computing ahead (also done by the destructor).
    void Stop();

    // Called on the caller's thread every few tens of milliseconds while
    // ForEachItem waits for the workers (a large file being read), so that
    // the window repaints and its Cancel button can be pressed meanwhile.
    void SetWhileWaiting(std::function<void()> whileWaiting) {
        m_whileWaiting = std::move(whileWaiting);
    }

    unsigned WorkerCount() const { return unsigned(m_threads.size()); }

private:
    struct Chunk {
        std::size_t begin = 0, end = 0;
        std::vector<std::string> rows;  // one per item; empty for skipped items
        std::size_t rowCount = 0;
        bool done = false;
        std::size_t failedAt = SIZE_MAX;  // item index of a failure
        std::exception_ptr error;
    };
    struct Folder {
        enum class State { Pending, Listing, Listed } state = State::Pending;
        std::size_t index = 0;  // in the folder list
        std::vector<ListItem> items;
        std::deque<Chunk> chunks;
        std::size_t nextChunk = 0;  // next chunk to hand out
        std::exception_ptr listError;
    };

    void Work();
    void WaitUntil(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready);
    void ListFolder(std::size_t k, Folder& folder);
    void ComputeChunk(Folder& folder, Chunk& chunk, RowCaches& caches);
    void SplitIntoChunks(Folder& folder) const;
    Folder& FolderAt(std::size_t k);

    const FolderList& m_folders;
    ListFolderFn m_listFolder;
    const RowBuilder& m_rows;
    const bool m_readsFiles;
    const bool m_inline;
    const std::size_t m_window;  // folders listed ahead of the one being written

    std::mutex m_mutex;
    std::condition_variable m_workReady;           // workers wait here
    std::condition_variable m_progress;            // the writing thread waits here
    std::deque<std::unique_ptr<Folder>> m_active;  // folders m_first, m_first + 1, ...
    std::size_t m_first = 0;                       // the folder being written
    std::size_t m_nextToList = 0;
    std::size_t m_rowsAhead = 0;      // rows computed or being computed, not yet written
    std::size_t m_itemsAhead = 0;     // entries of listed folders not yet written
    std::size_t m_chunksWaiting = 0;  // listed chunks not yet handed out
    std::size_t m_writerChunk = 0;    // the chunk of folder m_first the writer needs next
    bool m_stop = false;
    std::function<void()> m_whileWaiting;
    RowCaches m_inlineCaches;  // the calling thread's, when there are no workers
    std::vector<std::thread> m_threads;
};

}  // namespace kelvane
