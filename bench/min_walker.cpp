// The least a walk of a tree can ask of the file system: each folder opened
// once and read to its end, each entry's metadata asked once, folders
// walked depth first on one thread. Prints the count of entries and their
// total size. The peer of a listing on a slow file system.
//   bench_min_walker FOLDER
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

uint64_t g_entries = 0, g_bytes = 0;

void Walk(int folder) {
    DIR* d = fdopendir(folder);
    if (!d) {
        close(folder);
        return;
    }
    while (dirent* e = readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        struct stat st;
        if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        ++g_entries;
        g_bytes += uint64_t(st.st_size);
        if (S_ISDIR(st.st_mode)) {
            const int child = openat(dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (child >= 0) Walk(child);
        }
    }
    closedir(d);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const int top = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0) {
        std::perror(argv[1]);
        return 1;
    }
    Walk(top);
    std::printf("%llu entries, %llu bytes\n", (unsigned long long)g_entries,
                (unsigned long long)g_bytes);
    return 0;
}
