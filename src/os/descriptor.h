#pragma once
// One open file descriptor and the calls made on it, for the platform's own
// readers and writers: each call is wrapped here once, with interrupted calls
// retried and the descriptor closed by its owner.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "core/result.h"

namespace kelvane::os {

// What fstat tells of an open descriptor.
struct DescriptorStatus {
    uint32_t mode = 0;  // st_mode
    uint64_t size = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
};

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : m_fd(fd) {}
    Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            Close();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { Close(); }

    // open(2) with the O_* flags given, retried when interrupted.
    static Result<Descriptor> Open(const std::string& path, int flags, unsigned mode = 0);
    // Opens path for reading when it is a regular file. The open does not
    // block and the descriptor is checked before any read, so a FIFO, device
    // or socket that took the path's place is never read (the error is then
    // a format error). status receives what fstat told.
    static Result<Descriptor> OpenRegularFile(const std::string& path, DescriptorStatus& status);
    // The same for the file called name inside this folder.
    Result<Descriptor> OpenRegularFileIn(const std::string& name, DescriptorStatus& status) const;
    // A folder, for listing and for opening names inside it.
    static Result<Descriptor> OpenFolder(const std::string& path);
    // A folder inside this one (no path length limit), never through a link
    // (one that took a folder's place is refused).
    Result<Descriptor> OpenSubfolder(const std::string& name) const;
    Result<Descriptor> Duplicate() const;

    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    // Hands the descriptor over; this object is then closed.
    int Release() { return std::exchange(m_fd, -1); }
    void Close();
    // Closes and reports a failure of close(2) (data the kernel could not
    // write back); EINTR still releases the descriptor on Linux, so it is no
    // loss.
    Result<void> CloseReporting();

    Result<DescriptorStatus> Status() const;
    // Takes O_NONBLOCK off again (after an open that must not wait).
    Result<void> ClearNonBlocking() const;
    // Tells the kernel the file is read once from start to end.
    void AdviseSequential() const;
    // Up to n bytes at the current position; 0 at the end of the file.
    Result<std::size_t> Read(void* buffer, std::size_t n) const;
    // Up to n bytes at offset, reading on until n or the end of the file;
    // returns how many were read (fewer at the end of the file), or the
    // error of a failed read.
    Result<std::size_t> ReadAt(uint64_t offset, void* buffer, std::size_t n) const;
    // All n bytes, or the error that stopped the writing.
    Result<void> WriteAll(const void* data, std::size_t n) const;

    // opened when it is a regular file (status: what fstat told), else why not.
    static Result<Descriptor> KeepRegular(Result<Descriptor> opened, DescriptorStatus& status);

private:
    int m_fd = -1;
};

}  // namespace kelvane::os
