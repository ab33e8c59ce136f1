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
#include "os/system_error.h"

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
    // Read straight into the text (no block on the stack: a small stack
    // limit must not end the program here), growing it as the file does.
    std::string out;
    std::size_t used = 0;
    out.resize(std::size_t(st && st->size > 0 ? st->size : 0) + 4096);
    for (;;) {
        if (used == out.size()) out.resize(out.size() * 2);
        auto n = file->Read(out.data() + used, out.size() - used);
        if (!n) return n.error();
        if (n.value() == 0) break;
        used += n.value();
    }
    out.resize(used);
    return out;
}

}  // namespace kelvane::os
