// Runs one list the way the make-list command does, with the heads given on
// the command line (the program itself takes its heads from the settings),
// for bench/compare:
//   bench_list FOLDER LIST "HEAD|HEAD|..." [--sub] [--attr N] [--workers N] [--wildcard W]
//              [--remember MEMORY]
// --remember: with RememberChecksums, the checksum memory at MEMORY.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/console_user_interface.h"
#include "engine/list_options.h"
#include "engine/make_list.h"

namespace {

// With KELVANE_BENCH_PHASES set, tells how long the subfolder scan and the
// listing took.
class PhaseTimer : public kelvane::ConsoleUserInterface {
public:
    PhaseTimer()
        : ConsoleUserInterface(stderr, stdin, false), m_on(std::getenv("KELVANE_BENCH_PHASES")) {}
    ~PhaseTimer() override { Mark("end"); }
    void SetProgressText(const std::string& text) override {
        if (m_phase == 0)
            Mark("start"), m_phase = 1;
        else if (m_phase == 1 && text.find("を検索中…") != std::string::npos)
            Mark("subfolder scan"), m_phase = 2;
    }

private:
    void Mark(const char* what) {
        auto now = std::chrono::steady_clock::now();
        if (m_on && m_phase)
            std::fprintf(stderr, "%s: %.3f s\n", what,
                         std::chrono::duration<double>(now - m_last).count());
        m_last = now;
    }
    bool m_on;
    int m_phase = 0;
    std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::now();
};

}  // namespace

int main(int argc, char** argv) {
    using namespace kelvane;
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: %s FOLDER LIST HEADS [--sub] [--attr N] [--workers N] [--wildcard W] "
                     "[--remember MEMORY]\n",
                     argv[0]);
        return 2;
    }
    ListOptions options;
    options.Folder = argv[1];
    options.FileName = argv[2];
    options.Heads = SplitHeads(argv[3]);
    options.ExclusionAttributes = 0;
    unsigned workers = 0;
    std::string memory;
    for (int i = 4; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--sub"))
            options.SubdirChk = 1;
        else if (!std::strcmp(argv[i], "--attr") && i + 1 < argc)
            options.ExclusionAttributes = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--workers") && i + 1 < argc)
            workers = unsigned(std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--wildcard") && i + 1 < argc)
            options.WildCard = argv[++i];
        else if (!std::strcmp(argv[i], "--remember") && i + 1 < argc)
            options.RememberChecksums = true, memory = argv[++i];
    }
    PhaseTimer ui;
    std::atomic<bool> cancel{false};
    RunEnvironment env{ui, cancel, true, {}, workers};
    env.checksumMemory = memory;
    FolderList folders;
    return MakeListCommand(options, folders, env) ? 0 : 1;
}
