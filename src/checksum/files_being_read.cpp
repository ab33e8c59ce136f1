/*
 * Keeps a mutex-guarded list of the reads in progress, appended to on construction and erased from
 * on destruction, so that its front is the read that began first; PercentRead turns a snapshot of
 * one into a percentage.
 */
#include "checksum/files_being_read.h"

#include <algorithm>
#include <cstdint>

namespace kelvane {

FileRead::FileRead(FilesBeingRead* files, const std::string& path, uint64_t size,
                   const std::function<void()>* whileReading)
    : m_files(files), m_whileReading(whileReading), m_size(size) {
    if (!m_files) return;
    m_path = path;
    std::lock_guard lock(m_files->m_mutex);
    m_files->m_reads.push_back(this);
}

FileRead::~FileRead() {
    if (!m_files) return;
    std::lock_guard lock(m_files->m_mutex);
    auto& reads = m_files->m_reads;
    reads.erase(std::find(reads.begin(), reads.end(), this));
}

std::optional<FileReadState> FilesBeingRead::Oldest() const {
    std::lock_guard lock(m_mutex);
    if (m_reads.empty()) return std::nullopt;
    // The read's destructor takes the same mutex before its members go away, so this pointer stays
    // good while the path is copied.
    const FileRead& read = *m_reads.front();
    return FileReadState{read.m_path, read.m_size, read.Done()};
}

unsigned PercentRead(const FileReadState& read) {
    if (read.done >= read.size) return 100;
    // Both shortened alike until size * 100 fits; 100 only once all is read.
    unsigned shift = 0;
    while ((read.size >> shift) > UINT64_MAX / 100) ++shift;
    return unsigned(std::min<uint64_t>(99, (read.done >> shift) * 100 / (read.size >> shift)));
}

}  // namespace kelvane
