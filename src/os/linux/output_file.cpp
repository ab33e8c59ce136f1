#include "os/output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "os/system_error.h"

namespace kelvane::os {

namespace {

// An advisory lock, as every run of ours takes it, that goes with the
// descriptor (and with the process, however it ends).
Result<void> LockForThisWriter(int fd) {
    int rc;
    do rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc == 0) return {};
    // A file system that keeps no locks is written as before.
    if (errno == EOPNOTSUPP) return {};
    if (errno != EWOULDBLOCK) return LastError();
    return ListInUse(ErrorFromNumber(EWOULDBLOCK));
}

}  // namespace

Result<void> OutputFile::Open(const std::string& path, OpenMode mode) {
    if (m_file.IsOpen()) (void)Close();
    m_path = path;
    if (path.empty()) return ErrorFromNumber(ENOENT);
    // O_NONBLOCK: a FIFO without a reader must not hold the run (and its
    // Ctrl+C) in open(2). No O_TRUNC: a list that another run is writing
    // must not be emptied under it, so the file is emptied once locked.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK |
                      (mode == OpenMode::Append ? O_APPEND : 0);
    auto opened = Descriptor::Open(path, flags, 0666);
    if (!opened) {
        Error error = opened.error();
        if (error.number == ENXIO) error.description = "no process reads from this pipe";
        return Named(error);
    }
    auto status = opened->Status();
    if (!status) return Named(status.error());
    const mode_t type = status->mode & S_IFMT;
    if (type != S_IFREG && type != S_IFCHR && type != S_IFIFO) {
        Error error = ErrorFromNumber(EINVAL);
        error.description = "not a regular file, a character device or a pipe";
        return Named(error);
    }
    uint64_t size = status->size;
    if (type == S_IFREG) {
        if (auto locked = LockForThisWriter(opened->Get()); !locked) return Named(locked.error());
        if (mode == OpenMode::Replace && size != 0) {
            int rc;
            do rc = ::ftruncate(opened->Get(), 0);
            while (rc != 0 && errno == EINTR);
            if (rc != 0) return Named(LastError());
            size = 0;
        }
    }
    // The writes may wait, as writes to any file do.
    if (auto blocking = opened->ClearNonBlocking(); !blocking) return Named(blocking.error());
    m_file = std::move(opened.value());
    m_atStart = type != S_IFREG || size == 0;
    m_buffer.clear();
    m_buffer.reserve(m_capacity);
    return {};
}

}  // namespace kelvane::os
