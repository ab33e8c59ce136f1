/*
 * Lists a folder and reports the status of its entries. ReadNames runs one directory search and
 * stores names, types, short names and metadata side by side, so that one index serves them all.
 * Query then hands each chosen entry to the sink from that store, and turns to StatPath only for
 * names that came without metadata. Folders are opened besides, because a search does not give
 * their identity. The functions for single paths at the end need no reader.
 */
#include "os/folder_reader.h"

#include <sys/stat.h>

#include <cerrno>
#include <stdexcept>

#include "os/directory_search.h"
#include "os/system_error.h"
#include "os/windows/file_handles.h"
#include "os/windows/wide_path.h"
#include "text/path_syntax.h"

namespace kelvane::os {
namespace {

using windows::Join;

// The cancel flag is looked at once in this many entries, which keeps the cost of checking low in
// large folders.
constexpr std::size_t kCancelEvery = 2048;

bool CancelledNow(const std::atomic<bool>* cancel) {
    // Relaxed order is enough, since the flag guards no other data; seeing it late only delays the
    // stop. A null pointer means the work cannot be cancelled.
    return cancel && cancel->load(std::memory_order_relaxed);
}

// Junctions, symbolic links and mount points: listed, never entered. Other
// reparse points (deduplicated or cloud files) are what they hold.
bool IsLinkTag(DWORD tag) {
    return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT;
}

std::string Joined(const std::string& folder, const std::string& name) {
    return text::WithFinalSeparator(folder) + name;
}

// The identity of a folder: the walk takes each folder once by it.
bool FolderIdentityOf(const std::string& path, uint64_t& device, uint64_t& inode) {
    // Links are followed here, so callers sort them out first. The outputs are written only on
    // success.
    auto folder = windows::OpenFolderHandle(path, false);
    if (!folder) return false;
    auto st = folder->Status();
    if (!st) return false;
    device = st->device;
    inode = st->inode;
    return true;
}

}  // namespace

Error Cancelled() { return windows::ErrorFromCode(ERROR_CANCELLED); }
bool IsCancelled(const Error& error) {
    // Must match what Cancelled builds, as callers tell a cancelled read from a failed one by this
    // pair.
    return error.kind == ErrorKind::System && error.number == ERROR_CANCELLED;
}

Result<void> FolderReader::ReadNames(FolderNames& out, const std::atomic<bool>* cancel) {
    out.Clear();
    std::wstring pattern = windows::LongPath(m_path);
    // A root such as "C:\" already ends in a separator, and a second one is not wanted in the
    // pattern.
    if (pattern.back() != L'\\') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found;
    // The standard level: it carries the 8.3 name as well.
    const HANDLE search =
        ::FindFirstFileExW(pattern.c_str(), FindExInfoStandard, &found, FindExSearchNameMatch,
                           nullptr, FIND_FIRST_EX_LARGE_FETCH);
    // Name i begins at m_at[i] and ends before the null at m_at[i + 1] - 1: "ab" and "c" give the
    // offsets 0, 3, 5. The first 0 goes in before any return, so that an empty folder has a valid
    // table too.
    out.m_at.push_back(0);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        // The root of an empty drive has no "." entry, so the search finds nothing; that is an
        // empty folder, not an error.
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_NO_MORE_FILES) return {};
        return windows::ErrorFromCode(code);
    }
    std::size_t read = 0;
    DWORD failure = 0;
    do {
        // The search handle has no owner that closes it, so each early way out of the loop must do
        // so.
        if (++read % kCancelEvery == 0 && CancelledNow(cancel)) {
            ::FindClose(search);
            return Cancelled();
        }
        const std::string name = windows::Narrow(found.cFileName);
        // Offsets are kept in 32 bits and would wrap around beyond this size.
        if (out.m_bytes.size() + name.size() + 1 > UINT32_MAX) {
            ::FindClose(search);
            throw std::length_error("too many names in one folder");
        }
        out.m_bytes += name;
        out.m_bytes.push_back('\0');
        out.m_at.push_back(uint32_t(out.m_bytes.size()));
        const DWORD a = found.dwFileAttributes;
        // dwReserved0 holds a reparse tag only when the attribute is set; otherwise its value
        // means nothing.
        const bool link = (a & FILE_ATTRIBUTE_REPARSE_POINT) && IsLinkTag(found.dwReserved0);
        out.m_types.push_back(link                             ? NameType::Link
                              : (a & FILE_ATTRIBUTE_DIRECTORY) ? NameType::Directory
                                                               : NameType::Other);
        // Empty where the name is a valid 8.3 one itself.
        out.AddShortName(windows::Narrow(found.cAlternateFileName));
        EntryStatus e;
        windows::FillStatus(a, found.ftCreationTime, found.ftLastAccessTime, found.ftLastWriteTime,
                            Join(found.nFileSizeHigh, found.nFileSizeLow), e);
        // Overrides the broader answer of FillStatus, so that a cloud or deduplicated file stays a
        // file.
        e.isSymlink = link;
        e.linkLeadsNowhere = link;
        e.attributes = a;
        // Pushed for every name, in step with m_types, since Query finds the metadata by the index
        // of the name.
        out.m_found.push_back(e);
    } while (::FindNextFileW(search, &found) ||
             (failure = ::GetLastError()) != ERROR_NO_MORE_FILES);
    ::FindClose(search);
    (void)failure;
    return {};
}

Result<FolderIdentity> FolderReader::Identity() const {
    auto st = windows::StatusOf(windows::HandleOf(m_fd));
    if (!st) return st.error();
    return FolderIdentity{st->device, st->inode};
}

Result<void> FolderReader::Query(const FolderNames& names, std::span<const uint32_t> which,
                                 const QueryOptions& options, const StatusSink& sink,
                                 const ParallelParts& /*parallel*/,
                                 const std::atomic<bool>* cancel) {
    // The search gave every entry's metadata with its name; only folders are
    // opened, for the identity by which the walk takes each once.
    const std::size_t count = options.everyName ? names.Count() : which.size();
    uint64_t device = 0;
    // If the folder's own identity cannot be read, the device stays 0 and the query goes on.
    if (auto self = Identity()) device = self->device;
    for (std::size_t k = 0; k < count; ++k) {
        // The first check comes at k = 2047, so a smaller folder is finished without one.
        if (k % kCancelEvery == kCancelEvery - 1 && CancelledNow(cancel)) return Cancelled();
        const std::size_t i = options.everyName ? k : which[k];
        if (options.skipDotEntries && names.IsDotEntry(i)) continue;
        EntryStatus e;
        // Names from a fresh read have their metadata at the same index; for names given back
        // later m_found is shorter.
        if (i < names.m_found.size()) {
            e = names.m_found[i];
        } else {
            // Names given back from a kept read come without their metadata.
            const std::string name(names.Name(i));
            auto status = StatPath(name == "." ? m_path : Joined(m_path, name));
            if (!status) continue;  // gone meanwhile
            e = status.value();
            e.isSymlink = names.Type(i) == NameType::Link;
            e.linkLeadsNowhere = e.isSymlink;
        }
        // Entries take the device of the folder they lie in; for a real subfolder it is replaced
        // just below, together with the inode.
        e.device = device;
        // Links are left out, because opening one would give the identity of its target.
        if (e.IsDirectory() && !e.isSymlink) {
            const std::string child =
                names.Name(i) == "." ? m_path : Joined(m_path, std::string(names.Name(i)));
            if (!FolderIdentityOf(child, e.device, e.inode)) continue;  // gone meanwhile
        }
        // The sink gets the position in the request, not the index of the name: with which = {5,
        // 9}, entry 9 arrives as k = 1. Skipped entries make no call, so positions may be missing.
        sink(k, e);
    }
    return {};
}

bool FolderReader::IsFileSystemRoot() const {
    const std::wstring path = windows::LongPath(m_path);
    wchar_t root[MAX_PATH + 8];
    // Gives the root of the volume that holds the path; the path is a root itself when the two are
    // equal.
    if (!::GetVolumePathNameW(path.c_str(), root, MAX_PATH + 8)) return false;
    std::wstring a = path, b = root;
    while (!a.empty() && a.back() == L'\\') a.pop_back();
    while (!b.empty() && b.back() == L'\\') b.pop_back();
    // The path went through LongPath, so the root must take the same form before they can be
    // compared. Trailing separators are dropped on both sides, as either may have one.
    if (b.rfind(L"\\\\?\\", 0) != 0) b = windows::LongPath(windows::Narrow(b));
    while (!b.empty() && b.back() == L'\\') b.pop_back();
    return ::CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) ==
           CSTR_EQUAL;
}

Result<EntryStatus> StatPath(const std::string& path) {
    if (path.empty()) return windows::ErrorFromCode(ERROR_FILE_NOT_FOUND);
    WIN32_FILE_ATTRIBUTE_DATA data;
    const std::wstring wide = windows::LongPath(path);
    // Describes a link itself, not its target.
    if (!::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data))
        return windows::LastWin32Error();
    EntryStatus e;
    windows::FillStatus(data.dwFileAttributes, data.ftCreationTime, data.ftLastAccessTime,
                        data.ftLastWriteTime, Join(data.nFileSizeHigh, data.nFileSizeLow), e);
    e.attributes = data.dwFileAttributes;
    // The result is not needed: if the folder cannot be opened, the rest of the status still holds
    // and the identity keeps its initial values.
    if (e.IsDirectory()) FolderIdentityOf(path, e.device, e.inode);
    return e;
}

bool ObjectExists(const std::string& path) {
    return !path.empty() &&
           ::GetFileAttributesW(windows::LongPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ShortPath(const std::string& path) {
    if (path.empty()) return {};
    const std::wstring wide = windows::Wide(path);
    std::wstring out(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetShortPathNameW(wide.c_str(), out.data(), DWORD(out.size()));
        // Fails for a path that does not exist, for instance; an empty string tells the caller
        // there is no short form.
        if (n == 0) return {};
        if (n < out.size()) return windows::Narrow(std::wstring_view(out).substr(0, n));
        out.resize(n);  // n: the room it needs
    }
}

Result<std::string> ReadSymbolicLink(const std::string& path) {
    // Opened without the reparse flag, so the system follows the whole chain. The result is the
    // final path, not the text stored in the link, and a link to nothing gives an error.
    auto target =
        windows::OpenHandle(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (!target) return target.error();
    return windows::PathOf(target.value());
}

}  // namespace kelvane::os
