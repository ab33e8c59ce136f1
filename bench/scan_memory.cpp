// Memory of the subfolder scan: builds a tree of many folders (or reuses
// one), scans it as a run does and reports the peak resident size and what
// it grew by per folder:
//   bench_scan_memory [FOLDER] [--folders N] [--workers N] [--totals]
// --totals: the scan counts every folder's entries, as it does for the
// directory heads, and each folder's totals are then looked up once in the
// tree, as the rows of those heads do.
// FOLDER defaults to /tmp/kelvane-scan-tree; it is kept for the next run.
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_support.h"
#include "engine/folder_walk.h"

namespace {

using kelvane::bench::PeakKiB;
using kelvane::bench::QuietUserInterface;

// Folders "f000/f000/f000" ...: three levels, 60 a level, cut at count.
std::size_t MakeTree(const std::string& root, std::size_t count) {
    ::mkdir(root.c_str(), 0755);
    std::size_t made = 0;
    char path[4096];
    for (int a = 0; made < count; ++a) {
        std::snprintf(path, sizeof path, "%s/folder-%04d", root.c_str(), a);
        if (::mkdir(path, 0755) == 0 || errno == EEXIST) ++made;
        for (int b = 0; b < 60 && made < count; ++b) {
            std::snprintf(path, sizeof path, "%s/folder-%04d/sub-%02d", root.c_str(), a, b);
            if (::mkdir(path, 0755) == 0 || errno == EEXIST) ++made;
            for (int c = 0; c < 60 && made < count; ++c) {
                std::snprintf(path, sizeof path, "%s/folder-%04d/sub-%02d/leaf-%02d", root.c_str(),
                              a, b, c);
                if (::mkdir(path, 0755) == 0 || errno == EEXIST) ++made;
            }
        }
    }
    return made;
}

}  // namespace

int main(int argc, char** argv) {
    std::string root = "/tmp/kelvane-scan-tree";
    std::size_t count = 200000;
    unsigned workers = 0;
    bool totals = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--folders") && i + 1 < argc)
            count = std::strtoull(argv[++i], nullptr, 10);
        else if (!std::strcmp(argv[i], "--workers") && i + 1 < argc)
            workers = unsigned(std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--totals"))
            totals = true;
        else
            root = argv[i];
    }
    MakeTree(root, count);
    const long before = PeakKiB();
    const auto start = std::chrono::steady_clock::now();
    kelvane::FolderList folders;
    QuietUserInterface ui;
    std::atomic<bool> cancel{false};
    if (auto scanned = kelvane::CollectSubfolders(root, folders, ui, cancel, workers, {}, totals);
        !scanned) {
        std::fprintf(stderr, "scan failed: %s\n", scanned.error().description.c_str());
        return 1;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    uint64_t files = 0;
    if (kelvane::FolderTree* tree = folders.Totals()) {
        kelvane::FolderTotals t;
        for (const std::string& folder : folders)
            files += tree->FindTotals(folder, t) ? t.files : 0;
    }
    const long after = PeakKiB();
    std::printf("folders: %zu\nscan: %.3f s\npeak RSS: %ld KiB (%ld KiB before the scan)\n",
                folders.size(), seconds, after, before);
    if (totals) std::printf("files counted: %llu\n", static_cast<unsigned long long>(files));
    std::printf("growth: %.0f bytes a folder\n",
                double(after - before) * 1024.0 / double(folders.size()));
    return 0;
}
