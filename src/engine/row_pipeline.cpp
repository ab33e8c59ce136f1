#include "engine/row_pipeline.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace kelvane {
namespace {

// A chunk is the unit of work of one worker: enough rows to make the hand-off
// cheap, but not so many bytes to read that one worker is left with them.
constexpr std::size_t kChunkItems = 256;
constexpr uint64_t kChunkBytes = uint64_t(1) << 20;
// Rows that may wait to be written, and their bytes in all; beyond either,
// workers stop computing ahead. A row larger than the room is still written:
// a chunk stops after its row that fills it.
constexpr std::size_t kMaxRowsAhead = 16384;
constexpr uint64_t kMaxTextAhead = uint64_t(64) << 20;
// One chunk's rows stop past this many bytes too: a text that grows by
// doubling holds up to twice its size, and for a moment three times.
constexpr std::size_t kMaxChunkText = std::size_t(8) << 20;
// Entries listed ahead of the folder being written; beyond this only that
// folder is listed (a window of huge folders would hold them all).
constexpr std::size_t kMaxItemsAhead = 65536;

}  // namespace

RowPipeline::RowPipeline(const FolderList& folders, ListFolderFn listFolder, const RowBuilder& rows,
                         bool readsFiles, os::Executor& executor)
    : RowPipeline(folders, std::move(listFolder), rows, readsFiles, nullptr, &executor) {}

RowPipeline::RowPipeline(const FolderList& folders, ListFolderFn listFolder, const RowBuilder& rows,
                         bool readsFiles, unsigned workers, const ThreadStarter& starter)
    : RowPipeline(folders, std::move(listFolder), rows, readsFiles,
                  std::make_unique<os::Executor>(os::WorkerThreadsFor(workers), starter), nullptr) {
}

RowPipeline::RowPipeline(const FolderList& folders, ListFolderFn listFolder, const RowBuilder& rows,
                         bool readsFiles, std::unique_ptr<os::Executor> own, os::Executor* executor)
    : m_ownExecutor(std::move(own)),
      m_executor(executor ? *executor : *m_ownExecutor),
      m_folders(folders),
      m_listFolder(std::move(listFolder)),
      m_rows(rows),
      m_readsFiles(readsFiles),
      m_maxTasks(m_executor.Threads()),
      m_plannedWorkers(std::max(1u, m_maxTasks)),
      m_window(std::max<std::size_t>(64, 16 * std::size_t(m_plannedWorkers))),
      m_written(m_maxTasks + 1),
      m_inlineBase(folders.empty() ? std::string() : folders[0]),
      m_states(m_maxTasks),
      m_tasks(m_executor) {
    const unsigned n = m_plannedWorkers;
    // A lister's batch of small folders takes at most half of a task's
    // share of the window: a batch of many tiny folders then never fills the
    // window while the other tasks wait for room.
    m_batchFolders = std::max<std::size_t>(1, m_window.Limit() / (2 * std::size_t(n)));
    // Only as many tasks as the first folders need: the others stay idle,
    // for the groups of large files to claim.
    Lock lock(m_mutex);
    StartTasks(lock, TasksForTheWork());
}

RowPipeline::~RowPipeline() { Stop(); }

void RowPipeline::SetWhileWaiting(std::function<void()> whileWaiting) {
    m_whileWaiting = std::move(whileWaiting);
    if (!Inline() || !m_whileWaiting) return;
    // As often as a wait would call it, and only on this thread.
    m_inlineCaches.checksumBuffer.whileReading = [this, self = std::this_thread::get_id(),
                                                  last =
                                                      std::chrono::steady_clock::now()]() mutable {
        const auto now = std::chrono::steady_clock::now();
        if (std::this_thread::get_id() != self || now - last < std::chrono::milliseconds(40))
            return;
        last = now;
        m_whileWaiting();
    };
}

void RowPipeline::Stop() {
    {
        Lock lock(m_mutex);
        m_stop = true;
    }
    m_tasks.Wait();
}

std::size_t RowPipeline::TasksForTheWork() const {
    std::size_t listable = 0;
    if (m_window.CanStart(m_folders.size()) &&
        (m_itemsAhead < kMaxItemsAhead || m_window.Next() == m_window.First()))
        listable =
            std::min(m_folders.size(), m_window.First() + m_window.Limit()) - m_window.Next();
    return m_chunksWaiting + (listable + m_batchFolders - 1) / m_batchFolders;
}

void RowPipeline::StartTasks(Lock& lock, std::size_t count) {
    m_tasks.Start(lock, count, m_stop, [this] { RunTask(); });
}

RowPipeline::ThreadState& RowPipeline::StateOfThisThread(std::unique_ptr<ThreadState>& temporary) {
    const std::size_t t = m_executor.ThisThread();
    std::unique_ptr<ThreadState>& state = t < m_states.size() ? m_states[t] : temporary;
    if (!state)
        state.reset(new ThreadState{
            {}, os::WalkBase(m_folders.empty() ? std::string() : m_folders[0]), {}});
    return *state;
}

RowPipeline::Folder& RowPipeline::StartFolder() {
    const std::size_t k = m_window.Start();
    Folder& folder = m_window.At(k);
    folder.index = k;  // set once, before any other thread may read it
    return folder;
}

void RowPipeline::SplitIntoChunks(Folder& folder) const {
    const bool readsFiles = m_readsFiles;
    const FolderItems& items = folder.items;
    const std::size_t n = items.Count();
    // Large files are hashed side by side: a chunk takes `together` of them
    // (with the small ones between them), so that the lanes are filled and
    // every worker still gets a share.
    const auto isLarge = [&](std::size_t i) {
        return readsFiles && items.isRow[i] && !items.entries.IsDirectory(i) &&
               items.entries.Size(i) >= ChecksumBatch::kLargeFile;
    };
    std::vector<uint64_t> sizes;
    for (std::size_t i = 0; i < n; ++i)
        if (isLarge(i)) sizes.push_back(items.entries.Size(i));
    const ChecksumBatch::LargeFileShare share =
        sizes.size() < 2 ? ChecksumBatch::LargeFileShare{}
                         : m_rows.ShareLargeFiles(sizes, m_plannedWorkers);
    // A file better hashed alone is a chunk of its own, for a worker of its
    // own; the others are grouped.
    const auto isAlone = [&](std::size_t i) {
        return isLarge(i) && items.entries.Size(i) >= share.aloneFrom;
    };
    std::size_t largeLeft = 0;
    for (std::size_t i = 0; i < n; ++i) largeLeft += isLarge(i) && !isAlone(i);
    const std::size_t together = share.together;
    folder.largeThreads = share.threads;
    std::size_t begin = 0;
    uint64_t bytes = 0;
    std::size_t large = 0;
    const auto cutAt = [&](std::size_t end) {
        Chunk c;
        c.begin = begin;
        c.end = end;
        for (std::size_t j = begin; j < end; ++j) c.rowCount += items.isRow[j];
        c.bytes = bytes;
        c.large = large;
        folder.chunks.push_back(std::move(c));
        begin = end;
        bytes = 0;
        large = 0;
    };
    for (std::size_t i = 0; i < n; ++i) {
        // A large file begins a chunk: the rows before it are then finished
        // (and written, kept by a cancel) without waiting for its read. One
        // better hashed alone is a chunk of its own.
        const bool alone = isAlone(i);
        if (isLarge(i) && (alone || large == 0) && i > begin) cutAt(i);
        if (items.isRow[i] && readsFiles && !items.entries.IsDirectory(i))
            bytes += items.entries.Size(i);
        if (isLarge(i) && !alone) {
            ++large;
            --largeLeft;
        }
        const bool cut =
            alone || (large ? large >= together || largeLeft == 0 : bytes >= kChunkBytes);
        if (i + 1 - begin >= kChunkItems || cut || i + 1 == n) cutAt(i + 1);
    }
}

void RowPipeline::ListFolder(std::size_t k, Folder& folder, os::WalkBase& base) {
    Result<void> listed;
    try {
        folder.owner = m_executor.ThisThread();
        folder.path = m_folders[k];
        const os::FolderPlace place{&base, m_folders.ParentOf(k) != SIZE_MAX,
                                    m_folders.IdentityOf(k)};
        listed = m_listFolder(folder.path, folder.items, place, k);
        if (listed) SplitIntoChunks(folder);
    } catch (...) {
        listed = ErrorOfException(std::current_exception());
    }
    if (!listed) {
        folder.items = {};
        folder.chunks.clear();
        folder.listError = listed.error();
    }
}

void RowPipeline::ComputeChunks(std::span<const Task> tasks, RowCaches& caches) {
    // The rows' entries, taken out of the compact listings for these
    // chunks alone; the checksums of every row first, all together.
    std::vector<os::DirEntry> taken;
    std::vector<RowEntry> entries;
    std::vector<ChecksumTexts> sums;
    std::optional<Error> error;
    try {
        for (const Task& t : tasks) {
            t.chunk->owner = m_executor.ThisThread();
            t.chunk->ends.assign(t.chunk->end - t.chunk->begin, 0);
            for (std::size_t i = t.chunk->begin; i < t.chunk->end; ++i)
                if (t.folder->items.isRow[i]) t.folder->items.entries.Get(i, taken.emplace_back());
        }
        std::size_t row = 0;
        for (const Task& t : tasks)
            for (std::size_t i = t.chunk->begin; i < t.chunk->end; ++i)
                if (t.folder->items.isRow[i]) entries.push_back({t.folder->path, &taken[row++]});
        sums.resize(entries.size());
        caches.checksumBuffer.groupThreads = tasks.empty() ? 0 : tasks[0].folder->largeThreads;
        caches.checksumBuffer.executor = &m_executor;
        if (auto computed = m_rows.ComputeChecksums(entries, sums, caches); !computed)
            error = computed.error();
    } catch (...) {
        error = ErrorOfException(std::current_exception());
    }
    if (error) {
        for (const Task& t : tasks) {
            t.chunk->failedAt = t.chunk->begin;
            t.chunk->error = error;
        }
        return;
    }
    std::size_t firstRow = 0;
    for (const Task& t : tasks) {
        Chunk& chunk = *t.chunk;
        const Folder& folder = *t.folder;
        std::size_t row = firstRow;
        firstRow += chunk.rowCount;
        for (std::size_t i = chunk.begin; i < chunk.end; ++i) {
            try {
                bool built = false;
                if (folder.items.isRow[i]) {
                    const std::size_t before = chunk.text.size();
                    if (auto ok =
                            m_rows.BuildRow(folder.path, taken[row], sums[row], chunk.text, caches);
                        !ok) {
                        chunk.failedAt = i;
                        chunk.error = ok.error();
                        break;
                    }
                    ++row;
                    built = true;
                    m_textAhead.fetch_add(chunk.text.size() - before, std::memory_order_relaxed);
                }
                chunk.ends[i - chunk.begin] = uint32_t(chunk.text.size());
                if (built && i + 1 < chunk.end &&
                    (chunk.text.size() >= kMaxChunkText ||
                     m_textAhead.load(std::memory_order_relaxed) >= kMaxTextAhead)) {
                    chunk.stoppedAt = i + 1;
                    break;
                }
            } catch (...) {
                chunk.failedAt = i;
                chunk.error = ErrorOfException(std::current_exception());
                break;
            }
        }
    }
}

void RowPipeline::WorkerFailed(Error error) {
    // The run's failure: the writer, which may be waiting for this task's
    // folder, hears of it, and the other tasks stop.
    Lock lock(m_mutex);
    m_tasks.Ended();
    m_failure = std::move(error);
    m_stop = true;
    m_progress.notify_all();
}

void RowPipeline::RunTask() {
    m_tasks.RunOne(
        m_mutex, [this](Lock& lock) { Work(lock); },
        [this](Error error) { WorkerFailed(std::move(error)); });
}

void RowPipeline::Work(Lock& lock) {
    // This thread's caches and top folder, taken at its first piece of work.
    std::unique_ptr<ThreadState> temporary;
    ThreadState* state = nullptr;
    const auto mine = [&]() -> ThreadState& {
        if (!state) state = &StateOfThisThread(temporary);
        return *state;
    };
    for (;;) {
        // After a cancel nothing more is written but what was finished.
        if (m_stop || CancelHeard()) return;
        if (const std::size_t t = std::min(m_executor.ThisThread(), m_written.size() - 1);
            !m_written[t].empty() || !m_written.back().empty()) {
            std::vector<Written>& freeing = mine().freeing;
            freeing.swap(m_written[t].empty() ? m_written.back() : m_written[t]);
            lock.unlock();
            freeing.clear();
            lock.lock();
            continue;
        }
        Folder* folder = nullptr;
        if (Chunk* chunk = NextChunk(folder)) {
            std::vector<Task> tasks;
            std::size_t large = 0;
            const auto take = [&](Folder* f, Chunk* c) {
                ++f->nextChunk;
                --m_chunksWaiting;
                m_rowsAhead += c->rowCount;
                tasks.push_back({f, c});
                large += c->large;
            };
            take(folder, chunk);
            // The next chunks of a few large files each (the next folders')
            // go with it until their files together fill the digest lanes,
            // never beyond: more files than lanes would be hashed as groups
            // one after another on this worker's threads, not side by side
            // on another's.
            for (const std::size_t fill = m_rows.LaneFill(); large && large < fill;) {
                Chunk* more = NextChunk(folder);
                if (!more || !more->large || large + more->large > fill) break;
                take(folder, more);
            }
            lock.unlock();
            ComputeChunks(tasks, mine().caches);
            lock.lock();
            for (const Task& t : tasks) {
                t.chunk->done = true;
                t.chunk->cut = CancelHeard();
                Completed(t.chunk, lock);
            }
        } else if (CanList()) {
            ListAhead(lock, mine());
        } else {
            return;  // woken again by whoever makes work for it
        }
    }
}

bool RowPipeline::Full() const {
    return m_rowsAhead >= kMaxRowsAhead ||
           m_textAhead.load(std::memory_order_relaxed) >= kMaxTextAhead;
}

bool RowPipeline::CanList() const {
    return m_window.CanStart(m_folders.size()) &&
           (m_itemsAhead < kMaxItemsAhead || m_window.Next() == m_window.First());
}

RowPipeline::Chunk* RowPipeline::NextChunk(Folder*& folder) {
    // The earliest chunk not handed out comes first, so that the writer
    // never waits behind work that is further ahead.
    for (std::size_t k = m_window.First(); m_chunksWaiting && k < m_window.Next(); ++k) {
        Folder& f = m_window.At(k);
        if (f.state != Folder::State::Listed || f.nextChunk == f.chunks.size()) continue;
        // Beyond the limit only the chunk the writer waits for is taken.
        const bool needed = k == m_window.First() && f.nextChunk == m_writerChunk;
        if (Full() && !needed) break;
        folder = &f;
        return &f.chunks[f.nextChunk];
    }
    return nullptr;
}

void RowPipeline::ListAhead(Lock& lock, ThreadState& state) {
    // The lister goes on with the folder's first chunk itself: a small
    // folder is then done in one hand-off. It lists further folders until it
    // has a chunk's worth of rows, so that small folders share one hand-off
    // and, when rows read files, their files are hashed side by side.
    // Folders with a few large files each go on too, until their large
    // files together fill the digest lanes: hashed as one group.
    std::vector<Task> tasks;
    std::size_t rows = 0, listed = 0, large = 0;
    uint64_t bytes = 0;
    const std::size_t fill = m_rows.LaneFill();
    do {
        ++listed;
        Folder& f = StartFolder();
        const std::size_t listK = f.index;
        f.state = Folder::State::Listing;
        lock.unlock();
        ListFolder(listK, f, state.base);
        lock.lock();
        f.state = Folder::State::Listed;
        f.cut = CancelHeard();
        m_itemsAhead += f.items.Count();
        // A chunk of many bytes is not taken behind the batch's rows, which
        // would wait for its files, nor one whose large files would take
        // the batch's beyond the digest lanes: another task takes it.
        const bool behindBatch = !tasks.empty() && !f.chunks.empty() &&
                                 (f.chunks[f.nextChunk].bytes >= kChunkBytes ||
                                  large + f.chunks[f.nextChunk].large > fill);
        if (!f.chunks.empty() && !behindBatch && (!Full() || listK == m_window.First())) {
            Chunk& c = f.chunks[f.nextChunk++];
            m_chunksWaiting += f.chunks.size() - 1;
            m_rowsAhead += c.rowCount;
            if (f.nextChunk < f.chunks.size()) StartTasks(lock, TasksForTheWork());
            tasks.push_back({&f, &c});
            rows += c.rowCount;
            bytes += c.bytes;
            large += c.large;
        } else if (!f.chunks.empty()) {
            m_chunksWaiting += f.chunks.size();
            StartTasks(lock, TasksForTheWork());
        }
        // Last: the lock may be let go here, with f's chunks told out.
        Completed(&f, lock);
    } while (!m_stop && !CancelHeard() && rows < kChunkItems &&
             (bytes < kChunkBytes || (large && large < fill)) && listed < m_batchFolders &&
             !Full() && CanList());
    if (tasks.empty()) return;
    lock.unlock();
    ComputeChunks(tasks, state.caches);
    lock.lock();
    const bool cut = CancelHeard();
    for (const Task& t : tasks) {
        t.chunk->done = true;
        t.chunk->cut = cut;
        Completed(t.chunk, lock);
    }
}

void RowPipeline::Completed(const void* what, Lock& lock) {
    if (what != m_awaited) return;
    // Woken with the lock still held here, the writer would only wait for it
    // again.
    lock.unlock();
    m_progress.notify_one();
    lock.lock();
}

void RowPipeline::WaitUntil(Lock& lock, const void* awaited, const std::function<bool()>& ready) {
    const auto readyOrFailed = [&] { return ready() || m_failure.has_value() || CancelHeard(); };
    m_awaited = awaited;
    if (!m_whileWaiting) {
        m_progress.wait(lock, readyOrFailed);
    } else {
        while (!m_progress.wait_for(lock, std::chrono::milliseconds(40), readyOrFailed)) {
            lock.unlock();
            m_whileWaiting();
            lock.lock();
        }
    }
    m_awaited = nullptr;
}

bool RowPipeline::VisitItems(const Folder& folder, const Chunk& chunk, std::size_t end,
                             const Visit& visit) {
    for (std::size_t i = chunk.begin; i < end; ++i) {
        if (!folder.items.isRow[i]) {
            if (!visit(nullptr)) return false;
            continue;
        }
        const std::size_t from = i == chunk.begin ? 0 : chunk.ends[i - 1 - chunk.begin];
        m_rowText.assign(chunk.text, from, chunk.ends[i - chunk.begin] - from);
        if (!visit(&m_rowText)) return false;
    }
    return true;
}

Result<bool> RowPipeline::ComputeAndVisit(Folder& folder, std::size_t from, std::size_t end,
                                          const Visit& visit) {
    // Each piece ends where the rows waiting fill their room (after one row
    // at least), so huge rows are held a few at a time.
    while (from < end) {
        if (CancelHeard()) return false;
        Chunk piece;
        piece.begin = from;
        piece.end = end;
        const Task task{&folder, &piece};
        ComputeChunks({&task, 1}, m_inlineCaches);
        const auto release = [&] {
            m_textAhead.fetch_sub(piece.text.size(), std::memory_order_relaxed);
        };
        if (CancelHeard()) {
            release();
            return false;
        }
        const bool go = VisitItems(folder, piece, piece.Computed(), visit);
        release();
        if (!go) return false;
        if (piece.error) return *piece.error;
        from = piece.Computed();
    }
    return true;
}

Result<bool> RowPipeline::ForEachItem(std::size_t k, const Visit& visit) {
    // What the folder held, when this thread frees it itself: after the
    // lock is released.
    Written written;
    Lock lock(m_mutex);
    // Waiting ends at a failure, or at a cancel: what was not finished
    // before it is never written.
    const auto unfinished = [&]() -> Result<bool> {
        if (m_failure) return *m_failure;
        return false;
    };
    if (CancelHeard() && (Inline() || !m_window.Started(k))) return false;
    Folder& folder = Inline() ? StartFolder() : m_window.At(k);
    if (Inline()) {
        ListFolder(k, folder, m_inlineBase);
        folder.state = Folder::State::Listed;
        folder.cut = CancelHeard();
    } else {
        WaitUntil(lock, &folder, [&] { return folder.state == Folder::State::Listed; });
        if (folder.state != Folder::State::Listed) return unfinished();
    }
    if (folder.cut) return false;
    if (folder.listError) return *folder.listError;

    bool go = true;
    for (std::size_t j = 0; j < folder.chunks.size() && go; ++j) {
        Chunk& chunk = folder.chunks[j];
        if (!chunk.done && CancelHeard()) return false;
        if (Inline()) {
            const Task task{&folder, &chunk};
            ComputeChunks({&task, 1}, m_inlineCaches);
            chunk.done = true;
            chunk.cut = CancelHeard();
        } else if (!chunk.done) {
            m_writerChunk = j;
            if (j >= folder.nextChunk) StartTasks(lock, 1);  // it may be held back
            WaitUntil(lock, &chunk, [&] { return chunk.done; });
            if (!chunk.done) return unfinished();
        }
        if (chunk.cut) return false;
        lock.unlock();
        go = VisitItems(folder, chunk, chunk.Computed(), visit);
        // Its task stopped when the rows waiting filled their room: the
        // rest is computed here, after the rows before it are written.
        Result<bool> rest = true;
        if (go && chunk.stoppedAt < chunk.end) {
            // The rows written give their room to the rest.
            m_textAhead.fetch_sub(chunk.text.size(), std::memory_order_relaxed);
            std::string().swap(chunk.text);
            rest = ComputeAndVisit(folder, chunk.stoppedAt, chunk.end, visit);
        }
        lock.lock();
        if (go && chunk.error) return *chunk.error;
        if (!rest || !rest.value()) return rest;
        const bool wasFull = Full();
        m_textAhead.fetch_sub(chunk.text.size(), std::memory_order_relaxed);
        if (Inline()) {
            std::string().swap(chunk.text);
        } else {
            // Written: its memory goes (no task touches a done chunk), and
            // tasks may compute further ahead.
            m_written[std::min<std::size_t>(chunk.owner, m_maxTasks)].push_back(
                {std::move(chunk.text), std::move(chunk.ends), {}, {}, {}});
            m_rowsAhead -= chunk.rowCount;
            if (wasFull && !Full()) StartTasks(lock, TasksForTheWork());
        }
    }
    if (!go) return false;
    // The folder is done (every chunk was waited for); the window moves on.
    const bool itemsWereFull = m_itemsAhead >= kMaxItemsAhead;
    if (!Inline()) m_itemsAhead -= folder.items.Count();
    written.items = std::move(folder.items);
    written.chunks = std::move(folder.chunks);
    written.path = std::move(folder.path);
    if (!Inline())
        m_written[std::min<std::size_t>(folder.owner, m_maxTasks)].push_back(std::move(written));
    m_window.PopFront();
    m_writerChunk = 0;
    // Tasks are started again once half the window is free, not for every
    // folder: a wake-up per small folder would cost more than listing it.
    if (!Inline() && (m_window.Next() - m_window.First() <= m_window.Limit() / 2 ||
                      (itemsWereFull && m_itemsAhead < kMaxItemsAhead)))
        StartTasks(lock, TasksForTheWork());
    return true;
}

}  // namespace kelvane
