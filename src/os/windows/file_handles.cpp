/*
 * Opens files and folders by path and describes what is open in the terms the rest of the program
 * uses. OpenHandle is the one place that calls CreateFileW, and OpenFolderHandle builds on it and
 * then checks attributes through the new handle. StatusOf and FillStatus both take their mode bits
 * from ModeOf, one for an open handle and the other for metadata a search or query has already
 * delivered. PathOf goes the other way, from a handle back to a path.
 */
#include "os/windows/file_handles.h"

#include <sys/stat.h>

#include <cerrno>

#include "os/directory_search.h"

namespace kelvane::os::windows {

Result<Descriptor> OpenHandle(const std::string& path, DWORD access, DWORD disposition,
                              DWORD flags) {
    if (path.empty()) return ErrorFromCode(ERROR_FILE_NOT_FOUND);
    const HANDLE h = ::CreateFileW(LongPath(path).c_str(), access, kShareAll, nullptr, disposition,
                                   FILE_ATTRIBUTE_NORMAL | flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) return LastWin32Error();
    const int fd = DescriptorOf(h);
    if (fd < 0) return ErrorFromNumber(EMFILE);
    return Descriptor(fd);
}

Result<Descriptor> OpenFolderHandle(const std::string& path, bool noLinks) {
    // CreateFileW opens a folder only with backup semantics. With noLinks the link itself is
    // opened, not its target, since otherwise the reparse attribute tested below would never show
    // up.
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (noLinks ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    auto folder =
        OpenHandle(path.empty() ? std::string(".") : path,
                   FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY | SYNCHRONIZE, OPEN_EXISTING, flags);
    if (!folder) return folder;
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(HandleOf(folder->Get()), &info)) return LastWin32Error();
    // Backup semantics do not keep ordinary files out, so a path to a file gets this far and is
    // refused here.
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return ErrorFromCode(ERROR_DIRECTORY);
    if (noLinks && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return ErrorFromCode(ERROR_ACCESS_DENIED);
    return folder;
}

Result<std::string> PathOf(const Descriptor& d) {
    const HANDLE h = HandleOf(d.Get());
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetFinalPathNameByHandleW(h, path.data(), DWORD(path.size()),
                                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return LastWin32Error();
        // On success n leaves out the terminating null and is below the size; when the buffer is
        // too small, n is the room needed. Hence the loop asks again with a larger buffer.
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(n + 1);
    }
    // "\\?\UNC\server\share" loses its first 8 characters and gets "\\" in front, giving
    // "\\server\share". This test must precede the shorter prefix, which would match too and leave
    // "UNC\server\share".
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return Narrow(L"\\\\" + path.substr(8));
    if (path.rfind(L"\\\\?\\", 0) == 0) return Narrow(path.substr(4));
    return Narrow(path);
}

uint32_t ModeOf(DWORD attributes) {
    // The read-only attribute is ignored for folders, as it does not stop files from being created
    // in them.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return _S_IFDIR | 0755;
    return _S_IFREG | ((attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0644);
}

Result<DescriptorStatus> StatusOf(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(h, &info)) return LastWin32Error();
    DescriptorStatus st;
    st.mode = ModeOf(info.dwFileAttributes);
    // Pipes and consoles must not pass for regular files, which their attributes alone could
    // suggest.
    if (::GetFileType(h) != FILE_TYPE_DISK) st.mode = _S_IFCHR;
    st.size = Join(info.nFileSizeHigh, info.nFileSizeLow);
    st.device = info.dwVolumeSerialNumber;
    st.inode = Join(info.nFileIndexHigh, info.nFileIndexLow);
    // The 128-bit identity of ReFS, where the 64-bit index is not unique.
    FILE_ID_INFO id;
    if (::GetFileInformationByHandleEx(h, FileIdInfo, &id, sizeof id)) {
        uint64_t low = 0, high = 0;
        static_assert(sizeof id.FileId == 16);
        memcpy(&low, id.FileId.Identifier, 8);
        memcpy(&high, id.FileId.Identifier + 8, 8);
        // Device and inode are replaced together, so that a pair never mixes the two sources.
        // Where the high half is zero, the XOR leaves the low half as it is.
        st.device = id.VolumeSerialNumber;
        st.inode = low ^ high;
    }
    return st;
}

// Leaves device, inode and the raw attributes alone; callers fill those in themselves.
void FillStatus(DWORD attributes, const FILETIME& created, const FILETIME& accessed,
                const FILETIME& written, uint64_t size, EntryStatus& e) {
    e.creationTime = Join(created);
    e.lastAccessTime = Join(accessed);
    e.lastWriteTime = Join(written);
    e.size = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : size;
    e.allocatedBytes = e.size;
    e.mode = ModeOf(attributes);
    e.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::Directory : EntryKind::File;
    // Any reparse point counts as a link here. ReadNames knows the tag and narrows this down
    // afterwards.
    e.isSymlink = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    e.ownerCanWrite = (attributes & FILE_ATTRIBUTE_READONLY) == 0;
    e.compressed = (attributes & FILE_ATTRIBUTE_COMPRESSED) != 0;
    e.encrypted = (attributes & FILE_ATTRIBUTE_ENCRYPTED) != 0;
}

}  // namespace kelvane::os::windows
