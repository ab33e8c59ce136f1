#pragma once
// The large files being read for a run's checksums, so that the progress
// window can say which file a row waits for and how far its read has come.
// A reader registers its file for as long as it reads it; the progress poll
// asks for the one read longest. Any thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kelvane {

class FilesBeingRead;

// The read of one file: counts its bytes and, with a registry, stands in it
// from construction to destruction. Neither copied nor moved (the registry
// holds its address).
class FileRead {
public:
    // files null: counted but not registered (a small file, read at once).
    // whileReading (null or empty: none) is called after every piece
    // counted, on the thread that counts it.
    FileRead(FilesBeingRead* files, const std::string& path, uint64_t size,
             const std::function<void()>* whileReading = nullptr);
    ~FileRead();
    FileRead(const FileRead&) = delete;
    FileRead& operator=(const FileRead&) = delete;

    void Count(uint64_t bytes) {
        m_done.fetch_add(bytes, std::memory_order_relaxed);
        if (m_whileReading && *m_whileReading) (*m_whileReading)();
    }
    uint64_t Done() const { return m_done.load(std::memory_order_relaxed); }

private:
    friend class FilesBeingRead;
    FilesBeingRead* m_files;
    const std::function<void()>* m_whileReading;
    std::string m_path;  // only when registered
    uint64_t m_size;
    std::atomic<uint64_t> m_done{0};
};

// What the poll sees of a read: the file's path, its size and the bytes
// read so far.
struct FileReadState {
    std::string path;
    uint64_t size = 0;
    uint64_t done = 0;
};

class FilesBeingRead {
public:
    // The file that has been read the longest of those being read now: in
    // a run that writes its rows in order, the one the next row waits for.
    std::optional<FileReadState> Oldest() const;

private:
    friend class FileRead;
    mutable std::mutex m_mutex;
    std::vector<const FileRead*> m_reads;  // in the order they began
};

// The whole percent of the file read, 0 to 100 (a file that grew while it
// was read stays at 100).
unsigned PercentRead(const FileReadState& read);

}  // namespace kelvane
