#include "os/whole_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <utility>

#include "os/descriptor.h"
#include "os/locale_text.h"

namespace kelvane::os {

PathKind GetPathKind(const std::string& path) {
    struct stat st;
    if (path.empty() || ::stat(SystemPath(path).c_str(), &st) != 0) return PathKind::Missing;
    if (S_ISREG(st.st_mode)) return PathKind::File;
    if (S_ISDIR(st.st_mode)) return PathKind::Folder;
    return PathKind::Other;
}

Result<std::string> ReadFileBytes(const std::string& path) {
    // Non-blocking open and regular files only: a FIFO without a writer
    // would hang the open, a device such as /dev/zero would never end.
    auto file = Descriptor::Open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (!file) return file.error();
    auto st = file->Status();
    if (st && !S_ISREG(st->mode)) return ErrorFromNumber(S_ISDIR(st->mode) ? EISDIR : EINVAL);
    std::string out;
    char buf[65536];
    for (;;) {
        auto n = file->Read(buf, sizeof buf);
        if (!n) return n.error();
        if (n.value() == 0) break;
        out.append(buf, n.value());
    }
    return out;
}

}  // namespace kelvane::os
