/*
 * Checks that replacing a file also clears away temporary files left beside it, judged by the
 * target's name and the process id within theirs. Of four neighbours only the one of this target
 * and a dead process may go.
 */
#include "os/atomic_replace.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_tree.h"

namespace kelvane::os {
namespace {

// A pid that surely names no running process: a child that has been reaped.
pid_t GonePid() {
    const pid_t pid = ::fork();
    // _exit skips the exit handlers and stream buffers the child inherited from the test.
    if (pid == 0) ::_exit(0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

TEST(ReplaceFileAtomically, RemovesOnlyTheTemporaryFilesOfWritersThatAreGone) {
    test::TempTree t;
    const std::string target = t.File("settings.ini", "old");
    const std::string orphan =
        t.File("settings.ini.tmp-" + std::to_string(GonePid()) + "-3-0", "half");
    // The test's parent stands for another writer still at work.
    const std::string running =
        t.File("settings.ini.tmp-" + std::to_string(::getppid()) + "-0-0", "x");
    const std::string other = t.File("other.ini.tmp-" + std::to_string(GonePid()) + "-0-0", "y");
    const std::string odd = t.File("settings.ini.tmp-notapid", "z");

    ASSERT_TRUE(ReplaceFileAtomically(target, "new"));
    EXPECT_EQ(test::ReadWholeFile(target), "new");
    EXPECT_FALSE(std::filesystem::exists(orphan));
    EXPECT_TRUE(std::filesystem::exists(running));
    EXPECT_TRUE(std::filesystem::exists(other));
    EXPECT_TRUE(std::filesystem::exists(odd));
}

}  // namespace
}  // namespace kelvane::os
