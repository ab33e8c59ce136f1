// A file system that shows a folder as it is, but answers every request
// after a delay, with the kernel's caches off: a network share, for timing
// how many round trips a listing costs. Counts each kind of request and
// writes the counts to the file given when it is unmounted.
//   bench_slow_fs SOURCE MOUNTPOINT DELAY_MICROSECONDS COUNTS_FILE [-f]
#define FUSE_USE_VERSION 31
#include <dirent.h>
#include <fcntl.h>
#include <fuse3/fuse.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// main sets these three before fuse_main starts, and the callbacks only read them.
std::string g_source;
std::chrono::microseconds g_delay{0};
std::string g_countsFile;
// Atomic because libfuse serves requests on several threads by default.
std::atomic<long> g_getattr{0}, g_readdir{0}, g_open{0}, g_read{0}, g_other{0};

std::string Real(const char* path) { return g_source + path; }
// Sleeps on the thread serving the request, so parallel requests wait side by side while
// sequential ones add up: 1,000 in a row at 500 µs take at least 0.5 s. Callers wait before their
// system call, so errno is still fresh when they return it.
void Wait(std::atomic<long>& counter) {
    ++counter;
    std::this_thread::sleep_for(g_delay);
}

// lstat shows a link as a link, leaving its target to ReadLink. Like the other callbacks, it
// reports failure as a negative errno.
int GetAttr(const char* path, struct stat* st, fuse_file_info*) {
    Wait(g_getattr);
    return lstat(Real(path).c_str(), st) == 0 ? 0 : -errno;
}

// readlink writes no terminator, so one byte is held back for it; a longer target is cut.
int ReadLink(const char* path, char* buffer, size_t size) {
    Wait(g_other);
    const ssize_t n = readlink(Real(path).c_str(), buffer, size - 1);
    if (n < 0) return -errno;
    buffer[n] = '\0';
    return 0;
}

// Passing offset 0 to fill makes libfuse buffer the whole folder, so one delay covers it however
// many entries it has. Only inode and type are filled in; sizes and times cost a getattr for each
// entry.
int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
            fuse_readdir_flags) {
    Wait(g_readdir);
    DIR* d = opendir(Real(path).c_str());
    if (!d) return -errno;
    while (dirent* e = readdir(d)) {
        struct stat st {};
        st.st_ino = e->d_ino;
        st.st_mode = DTTOIF(e->d_type);
        fill(buffer, e->d_name, &st, 0, fuse_fill_dir_flags(0));
    }
    closedir(d);
    return 0;
}

// The descriptor travels in info->fh to Read and is closed by Release.
int Open(const char* path, fuse_file_info* info) {
    Wait(g_open);
    const int fd = open(Real(path).c_str(), info->flags);
    if (fd < 0) return -errno;
    info->fh = uint64_t(fd);
    return 0;
}

// pread takes its own offset, so parallel reads of one handle don't disturb each other.
int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* info) {
    Wait(g_read);
    const ssize_t n = pread(int(info->fh), buffer, size, offset);
    return n < 0 ? -errno : int(n);
}

int Release(const char*, fuse_file_info* info) {
    close(int(info->fh));
    return 0;
}

// The zero timeouts stop the kernel from reusing names, attributes and failed lookups, and
// direct_io keeps reads out of the page cache. Without them repeated requests would go uncounted
// and undelayed.
void* Init(fuse_conn_info*, fuse_config* config) {
    // Every lookup and attribute goes to the "server".
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    config->use_ino = 1;
    config->direct_io = 1;
    return nullptr;
}

// Runs when the file system is unmounted, so the counts are final.
void Destroy(void*) {
    if (FILE* f = std::fopen(g_countsFile.c_str(), "w")) {
        std::fprintf(f, "getattr %ld\nreaddir %ld\nopen %ld\nread %ld\nother %ld\n",
                     g_getattr.load(), g_readdir.load(), g_open.load(), g_read.load(),
                     g_other.load());
        std::fclose(f);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s SOURCE MOUNTPOINT DELAY_US COUNTS_FILE [-f]\n", argv[0]);
        return 2;
    }
    // Made absolute because libfuse changes the working directory to / when it goes to the
    // background.
    char* real = realpath(argv[1], nullptr);
    if (!real) {
        std::perror(argv[1]);
        return 1;
    }
    g_source = real;
    std::free(real);
    g_delay = std::chrono::microseconds(std::atol(argv[3]));
    g_countsFile = argv[4];
    fuse_operations ops{};
    ops.getattr = GetAttr;
    ops.readlink = ReadLink;
    ops.readdir = ReadDir;
    ops.open = Open;
    ops.read = Read;
    ops.release = Release;
    ops.init = Init;
    ops.destroy = Destroy;
    // libfuse sees only the program name, the mount point, these options and any extras such as
    // -f. The mount is read-only, matching the callbacks, and default_permissions has the kernel
    // check file modes.
    std::vector<char*> args{argv[0], argv[2], const_cast<char*>("-o"),
                            const_cast<char*>("ro,default_permissions")};
    for (int i = 5; i < argc; ++i) args.push_back(argv[i]);
    return fuse_main(int(args.size()), args.data(), &ops, nullptr);
}
