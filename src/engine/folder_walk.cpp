#include "engine/folder_walk.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/file_system.h"

namespace kelvane {

std::string WithTrailingSlash(const std::string& text) {
    if (!text.empty() && text.back() == '/') return text;
    return text + '/';
}

SubfolderWalk::SubfolderWalk(const std::string& baseFolder, FolderList& folders)
    : m_folders(folders) {
    m_folders.assign(1, WithTrailingSlash(baseFolder));
    Identity base;
    if (auto st = platform::StatPath(m_folders[0])) {
        base.device = st->device;
        base.inode = st->inode;
        base.known = true;
    }
    m_ids.assign(1, base);
}

bool SubfolderWalk::IsAncestor(std::size_t index, uint64_t device, uint64_t inode) const {
    while (true) {
        const Identity& id = m_ids[index];
        if (id.known && id.device == device && id.inode == inode) return true;
        if (index == 0) return false;
        index = id.parent;
    }
}

void SubfolderWalk::AddSubfolders(std::size_t index) {
    std::vector<platform::DirEntry> entries;
    if (platform::FindSubfolders(m_folders[index], entries)) AddListed(index, entries);
}

void SubfolderWalk::AddListed(std::size_t index, const std::vector<platform::DirEntry>& entries) {
    const std::string folder = m_folders[index];
    for (const auto& e : entries) {
        // A link (or bind mount) back to a folder on the way down would be walked
        // forever.
        if (IsAncestor(index, e.device, e.inode)) continue;
        m_folders.push_back(folder + e.name + '/');
        m_ids.push_back(Identity{e.device, e.inode, true, index});
        ++m_count;
    }
}

namespace {

// Threads that read the folders of one batch at a time; the calling thread
// reads with them and waits for the batch to end.
class BatchReaders {
public:
    explicit BatchReaders(unsigned helpers) {
        m_threads.reserve(helpers);
        for (unsigned t = 0; t < helpers; ++t) m_threads.emplace_back([this] { Loop(); });
    }
    ~BatchReaders() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_start.notify_all();
        for (auto& t : m_threads) t.join();
    }

    // Runs job(j) for every j below count, spread over the threads.
    void Run(std::size_t count, const std::function<void(std::size_t)>& job) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_job = &job;
            m_count = count;
            m_next = 0;
            m_busy = m_threads.size();
            ++m_generation;
        }
        m_start.notify_all();
        Take();
        std::unique_lock<std::mutex> lock(m_mutex);
        m_finished.wait(lock, [this] { return m_busy == 0; });
        m_job = nullptr;
    }

private:
    void Take() {
        for (std::size_t j; (j = m_next.fetch_add(1)) < m_count;) (*m_job)(j);
    }
    void Loop() {
        std::size_t seen = 0;
        while (true) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_start.wait(lock, [&] { return m_stop || m_generation != seen; });
                if (m_stop) return;
                seen = m_generation;
            }
            Take();
            std::lock_guard<std::mutex> lock(m_mutex);
            if (--m_busy == 0) m_finished.notify_one();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_start, m_finished;
    const std::function<void(std::size_t)>* m_job = nullptr;
    std::size_t m_count = 0;
    std::atomic<std::size_t> m_next{0};
    std::size_t m_busy = 0;
    std::size_t m_generation = 0;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

}  // namespace

void CollectSubfolders(const std::string& strFolder, FolderList& folders, UserInterface& ui,
                       unsigned workers) {
    ui.SetProgressLabel("0個のフォルダを追加");
    ui.ProcessPendingInput();
    SubfolderWalk walk(strFolder, folders);
    if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
    // Folders of one batch are read at once; their subfolders are appended
    // afterwards in folder order, which is the order one thread would give.
    // A batch is small enough that pending input is let through often.
    const std::size_t batchSize = std::size_t(workers) * 8;
    BatchReaders readers(workers - 1);
    std::vector<std::vector<platform::DirEntry>> listed(batchSize);
    std::vector<char> readable(batchSize);
    for (std::size_t i = 0; i < folders.size();) {
        const std::size_t count = std::min(batchSize, folders.size() - i);
        // While the batch is read, folders is only read (appends come after).
        const std::function<void(std::size_t)> read = [&](std::size_t j) {
            readable[j] = platform::FindSubfolders(folders[i + j], listed[j]);
        };
        if (count == 1)
            read(0);
        else
            readers.Run(count, read);
        for (std::size_t j = 0; j < count; ++j) {
            if (readable[j]) walk.AddListed(i + j, listed[j]);
            ui.SetProgressLabel(std::to_string(walk.SubfolderCount()) + "個のフォルダを追加");
            ui.ProcessPendingInput();
        }
        i += count;
    }
}

}  // namespace kelvane
