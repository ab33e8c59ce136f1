// Memory of one huge folder: fills a folder with empty files, lists it and
// reports the peak resident size and what it grew by per entry:
//   bench_listing_memory [FOLDER] [--entries N] [--mode find|list]
//                        [--heads "HEAD|HEAD|..."] [--workers N] [--keep]
// find: the directory search alone; list: a whole run writing the list to
// FOLDER.list (the run's listing stage, rows and writing). FOLDER defaults
// to /tmp/kelvane-listing-memory; it is removed afterwards unless --keep is
// given (a kept folder with as many entries is reused).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_support.h"
#include "engine/folder_listing.h"
#include "engine/folder_walk.h"
#include "engine/list_options.h"
#include "engine/make_list.h"
#include "os/directory_search.h"
#include "os/entry_list.h"

namespace {

using kelvane::bench::PeakKiB;
using kelvane::bench::QuietUserInterface;

// Entries in the folder, "." and ".." left out.
std::size_t CountEntries(const std::string& folder) {
    // A folder that is missing or can't be opened counts as 0 entries, so main goes on to build it
    // unless 0 entries were asked for.
    DIR* d = ::opendir(folder.c_str());
    if (!d) return 0;
    std::size_t n = 0;
    while (const dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) ++n;
    ::closedir(d);
    return n;
}

// Room for count empty files: their inodes and some 64 bytes of directory
// each, with a margin.
bool HasRoom(const std::string& parent, std::size_t count) {
    // f_bavail is counted in units of f_frsize and leaves out blocks reserved for root. Some file
    // systems report f_files as 0 because they have no fixed inode table, so the inode test is
    // skipped there. For 1,000,000 files this wants more than 2,000,000 free inodes and more than
    // 256 MB + 1 GB, about 1.26 GB. A failed statvfs counts as no room.
    struct statvfs vfs {};
    if (::statvfs(parent.c_str(), &vfs) != 0) return false;
    const double freeBytes = double(vfs.f_bavail) * double(vfs.f_frsize);
    const bool inodes = vfs.f_files == 0 || double(vfs.f_favail) > 2.0 * double(count);
    return inodes && freeBytes > 4.0 * 64.0 * double(count) + 1e9;
}

// Names run from file-0000000.txt up, zero-padded to seven digits so they keep one length below
// ten million files. An existing folder is accepted. Each failure returns straight after the
// failing call, which leaves errno for main to print.
bool MakeFiles(const std::string& folder, std::size_t count) {
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
    char path[4096];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(path, sizeof path, "%s/file-%07zu.txt", folder.c_str(), i);
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        ::close(fd);
    }
    return true;
}

// Unlinks through the folder's own descriptor, so no path is built per entry. Flag 0 removes
// non-directories only: a subfolder stays, and then rmdir fails and the folder stays too. A
// missing folder is no error.
void RemoveFolder(const std::string& folder) {
    if (DIR* d = ::opendir(folder.c_str())) {
        const int fd = ::dirfd(d);
        while (const dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                ::unlinkat(fd, e->d_name, 0);
        ::closedir(d);
    }
    ::rmdir(folder.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder = "/tmp/kelvane-listing-memory";
    std::size_t count = 1000000;
    std::string mode = "list";
    std::string heads = "ファイル名|サイズ（バイト）|更新日時|属性";
    unsigned workers = 0;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--entries") && i + 1 < argc)
            count = std::strtoull(argv[++i], nullptr, 10);
        else if (!std::strcmp(argv[i], "--mode") && i + 1 < argc)
            mode = argv[++i];
        else if (!std::strcmp(argv[i], "--heads") && i + 1 < argc)
            heads = argv[++i];
        else if (!std::strcmp(argv[i], "--workers") && i + 1 < argc)
            workers = unsigned(std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--keep"))
            keep = true;
        else
            folder = argv[i];
    }
    // Checked before anything on disk is touched.
    if (mode != "find" && mode != "list") {
        std::fprintf(stderr, "--mode is find or list\n");
        return 2;
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // Reuse rests on the count alone; names and sizes aren't compared. The room is checked on the
    // parent because the folder may not exist yet: "/tmp/x" gives "/tmp/", a bare "x" gives ".".
    // Any other count means the old content is removed and the folder built afresh.
    if (CountEntries(folder) != count) {
        const auto slash = folder.rfind('/');
        const std::string parent = slash == std::string::npos ? "." : folder.substr(0, slash + 1);
        if (!HasRoom(parent, count)) {
            std::fprintf(stderr, "not enough free space or inodes under %s\n", parent.c_str());
            return 1;
        }
        RemoveFolder(folder);
        if (!MakeFiles(folder, count)) {
            std::fprintf(stderr, "cannot make the files in %s: %s\n", folder.c_str(),
                         std::strerror(errno));
            // Comes after the message, since the calls in here may overwrite errno.
            RemoveFolder(folder);
            return 1;
        }
    }

    // Taken after the files are made, so that work is part of the baseline and not of the growth.
    const long before = PeakKiB();
    const auto start = std::chrono::steady_clock::now();
    std::size_t entries = 0;
    int status = 0;
    if (mode == "find") {
        kelvane::os::EntryList listing;
        const kelvane::IncludePatterns all({"*"});
        // The folder is passed with a trailing slash, as it is in the list mode below. A failure
        // only sets the status, so the cleanup and the report still happen.
        if (auto found = kelvane::ListFolder(folder + "/", all, {}, listing); !found) {
            std::fprintf(stderr, "listing failed: %s\n", found.error().description.c_str());
            status = 1;
        }
        entries = listing.Count();
    } else {
        kelvane::ListOptions options;
        options.Heads = kelvane::SplitHeads(heads);
        options.ExclusionAttributes = 0;
        // The list lies beside the folder, not in it, so it doesn't add an entry to what is being
        // listed. This relies on the trailing slashes having been trimmed: "/tmp/x/" writes
        // "/tmp/x.list".
        options.ListFileName = folder + ".list";
        kelvane::FolderList folders;
        folders.push_back(folder + "/");
        QuietUserInterface ui;
        std::atomic<bool> cancel{false};
        kelvane::RunEnvironment env{ui, cancel, true, {}, workers};
        status = kelvane::MakeList(options, folders, env) == 0 ? 0 : 1;
        ::unlink(options.ListFileName.c_str());
        entries = count;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The listing objects are already destroyed here, but the peak is a high-water mark that
    // doesn't fall, so their memory still shows.
    const long after = PeakKiB();
    if (!keep) RemoveFolder(folder);
    std::printf("entries: %zu\n%s: %.3f s\npeak RSS: %ld KiB (%ld KiB before)\n", entries,
                mode.c_str(), seconds, after, before);
    // Guards the division when nothing was listed. A peak going from 4,000 to 104,000 KiB over
    // 1,000,000 entries prints 102 bytes an entry.
    if (entries)
        std::printf("growth: %.0f bytes an entry\n",
                    double(after - before) * 1024.0 / double(entries));
    return status;
}
