#pragma once
// Crash-safe replacement of a file's content. Paths are the bytes the
// kernel takes.
#include <string>
#include <string_view>

#include "core/result.h"

namespace kelvane::os {

// Replaces the content of path with bytes so that a crash leaves either the
// old or the new content, never a mix: a temporary file in the same folder is
// written, flushed to disk and renamed over path. A symbolic link is followed,
// so the file it names is replaced. An existing file keeps its permissions; a
// new one gets newFileMode (less the umask). A file that exists but may not be
// written (no write permission at all) is refused with EACCES, as an in-place
// write would be.
Result<void> ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                                   unsigned newFileMode = 0666);

// Whether ReplaceFileAtomically(path, ...) may succeed: an existing regular
// file with write permission, or a missing one in a writable folder.
bool CanReplaceFile(const std::string& path);

}  // namespace kelvane::os
