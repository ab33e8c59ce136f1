#pragma once

// Opening files and folders as Descriptors (a CRT descriptor over the
// handle), and what the handle tells of them.

#include <string>

#include "core/result.h"
#include "os/descriptor.h"
#include "os/folder_reader.h"
#include "os/windows/wide_path.h"

namespace kelvane::os::windows {

// Files are opened shared for reading, writing and deletion, as Explorer
// does: a list never keeps another program from its files.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

Result<Descriptor> OpenHandle(const std::string& path, DWORD access, DWORD disposition,
                              DWORD flags);
// A folder; with noLinks a junction or link is refused (Denied).
Result<Descriptor> OpenFolderHandle(const std::string& path, bool noLinks);
// The path of an open file or folder, without links ("\\?\" dropped).
Result<std::string> PathOf(const Descriptor& d);
Result<DescriptorStatus> StatusOf(HANDLE h);
// st_mode bits for a Windows attribute word.
uint32_t ModeOf(DWORD attributes);
// The status of an entry from what a directory search or an attribute query
// gives.
void FillStatus(DWORD attributes, const FILETIME& created, const FILETIME& accessed,
                const FILETIME& written, uint64_t size, EntryStatus& e);

}  // namespace kelvane::os::windows
