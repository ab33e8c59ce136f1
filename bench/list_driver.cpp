// Runs one list the way the make-list command does, with the heads given on
// the command line (the program itself takes its heads from the settings),
// for bench/compare:
//   bench_list FOLDER LIST "HEAD|HEAD|..." [--sub] [--attr N] [--workers N]
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/console_user_interface.h"
#include "engine/make_list.h"
#include "engine/list_options.h"

int main(int argc, char** argv) {
    using namespace kelvane;
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s FOLDER LIST HEADS [--sub] [--attr N] [--workers N]\n",
                     argv[0]);
        return 2;
    }
    ListOptions options;
    options.Folder = argv[1];
    options.FileName = argv[2];
    options.Heads = SplitHeads(argv[3]);
    options.ExclusionAttributes = 0;
    unsigned workers = 0;
    for (int i = 4; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--sub")) options.SubdirChk = 1;
        else if (!std::strcmp(argv[i], "--attr") && i + 1 < argc) options.ExclusionAttributes = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--workers") && i + 1 < argc) workers = unsigned(std::atoi(argv[++i]));
    }
    ConsoleUserInterface ui(stderr, stdin, false);
    std::atomic<bool> cancel{false};
    RunEnvironment env{ui, cancel, true, {}, workers};
    FolderList folders;
    return MakeListCommand(options, folders, env) ? 0 : 1;
}
