/*
 * Prepares mounts for the tests and starts the program under test with a controlled environment.
 * Both mounting functions first go through one shared private namespace and report failure as
 * false. RunProgram translates its options for test::RunBinary and returns that result unchanged,
 * while ListLines cuts a finished list into rows.
 */
#include "faults/fault_run.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>

namespace kelvane::faults {

bool CanDropPrivileges() { return ::geteuid() == 0; }

namespace {

// A mount namespace of this test process alone (made on first use), so that
// what is mounted goes when the process ends, whatever happens to the test.
bool PrivateMountNamespace() {
    // The static keeps the first outcome, so a failure is not retried. Without MS_PRIVATE on the
    // whole tree, later mounts could propagate to the parent namespace.
    static const bool made = ::unshare(CLONE_NEWNS) == 0 &&
                             ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return made;
}

}  // namespace

bool MountSmallFileSystem(const std::string& at, std::size_t bytes) {
    if (!PrivateMountNamespace()) return false;
    const std::string size = "size=" + std::to_string(bytes);
    return ::mount("tmpfs", at.c_str(), "tmpfs", 0, size.c_str()) == 0;
}

bool BindMount(const std::string& from, const std::string& at) {
    return PrivateMountNamespace() &&
           ::mount(from.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

// MNT_DETACH takes the mount out of the tree even while something still uses it.
void Unmount(const std::string& at) { ::umount2(at.c_str(), MNT_DETACH); }

// "a\r\nb" gives "a" and "b", "a\r\n" only "a", and empty input nothing. A lone CR or LF stays
// inside its line.
std::vector<std::string> ListLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const auto end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(start));
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

RunOutcome RunProgram(const std::vector<std::string>& args, const std::string& configHome,
                      const RunOptions& options) {
    test::RunOptions run;
    run.env = {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + configHome,
               "XDG_CONFIG_HOME=" + configHome, "LC_ALL=C.UTF-8", "TZ=Asia/Tokyo"};
    // Sanitizer settings of the build under test go through.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* v = std::getenv(name)) run.env.push_back(std::string(name) + "=" + v);
    for (const auto& e : options.env) {
        // Keeps the "=", so "LC_ALL=ja_JP.SJIS" replaces "LC_ALL=C.UTF-8" but no longer name that
        // starts alike.
        const auto name = e.substr(0, e.find('=') + 1);
        std::erase_if(run.env, [&](const std::string& old) { return old.rfind(name, 0) == 0; });
        run.env.push_back(e);
    }
    run.newSession = options.newSession;
    run.asNobody = options.asNobody;
    run.timeout = options.timeout;
    run.killAfter = options.killAfter;
    run.limits = options.limits;
    run.whileRunning = options.whileRunning;
    if (!options.oneProcessor) return test::RunBinary(test::KelvaneBinary(), args, run);
    // The child takes this process's processors with it.
    cpu_set_t all, first;
    ::sched_getaffinity(0, sizeof all, &all);
    // Narrowed before the start because a child inherits the mask, then restored for later tests.
    CPU_ZERO(&first);
    CPU_SET(0, &first);
    ::sched_setaffinity(0, sizeof first, &first);
    RunOutcome outcome = test::RunBinary(test::KelvaneBinary(), args, run);
    ::sched_setaffinity(0, sizeof all, &all);
    return outcome;
}

}  // namespace kelvane::faults
