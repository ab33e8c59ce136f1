/*
 * Checks that SpawnDetached starts programs, passes on their exit status through a callback and
 * reports start failures, and that UserConfigFolder honours an absolute XDG_CONFIG_HOME. The
 * reaping tests start a short command and poll ProcessState, which reads /proc to tell a zombie,
 * state Z, from a child that was reaped and has no entry left.
 */
#include "os/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <future>
#include <string>
#include <system_error>
#include <thread>

#include "os/process_environment.h"
#include "support/temp_tree.h"

namespace kelvane::os {
namespace {

// The state letter of a process from /proc; empty when it is gone (also
// when it goes while the file is read, which fails the read with ESRCH).
std::string ProcessState(int pid) {
    const std::string stat = test::ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
    // The command name stands in parentheses and may itself contain one, so the last one counts.
    // In "7 (true) Z 1" it is at index 7 and the state at 9.
    size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? "" : stat.substr(close + 2, 1);
}

TEST(SpawnDetached, FinishedChildrenDoNotStayAsZombies) {
    auto pid = SpawnDetached({"true", {}, ""});
    ASSERT_TRUE(pid.ok());
    std::string state = ProcessState(pid.value());
    // Reaping may come after the call has returned, so this polls for up to about five seconds.
    for (int i = 0; i < 500 && !state.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        state = ProcessState(pid.value());
    }
    EXPECT_EQ(state, "");  // reaped, not "Z"
}

TEST(SpawnDetached, AChildWithoutAWaiterThreadIsReapedByTheNextCall) {
    ThreadStarter noThreads = [](std::function<void()>) -> std::thread {
        throw std::system_error(EAGAIN, std::generic_category(), "thread");
    };
    auto pid = SpawnDetached({"true", {}, ""}, noThreads);
    ASSERT_TRUE(pid.ok());
    std::string state = ProcessState(pid.value());
    for (int i = 0; i < 500 && state != "Z"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        state = ProcessState(pid.value());
    }
    ASSERT_EQ(state, "Z");  // ended, and nobody waited yet
    // The state is read once afterwards, without polling, so this call must have reaped the first
    // child before it returns.
    auto next = SpawnDetached({"true", {}, ""});
    ASSERT_TRUE(next.ok());
    EXPECT_EQ(ProcessState(pid.value()), "");
}

TEST(SpawnDetached, TellsHowTheChildEnded) {
    // An end by a signal is told as shells do, 128 plus its number: 143 for SIGTERM.
    const struct {
        const char* script;
        int status;
    } cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"kill -TERM $$", 128 + SIGTERM}};
    for (const auto& c : cases) {
        std::promise<int> ended;
        SpawnRequest request{"sh", {"-c", c.script}, ""};
        // The child may end before get_future is called below; the promise keeps the status until
        // then.
        request.onExit = [&ended](int status) { ended.set_value(status); };
        ASSERT_TRUE(SpawnDetached(request).ok());
        auto status = ended.get_future();
        ASSERT_EQ(status.wait_for(std::chrono::seconds(10)), std::future_status::ready) << c.script;
        EXPECT_EQ(status.get(), c.status) << c.script;
    }
}

TEST(SpawnDetached, ReportsWhatCannotBeStarted) {
    EXPECT_EQ(SpawnDetached({"/nonexistent/program", {}, ""}).error().number, ENOENT);
    EXPECT_FALSE(SpawnDetached({"/etc/hostname", {}, ""}).ok());  // not executable
    EXPECT_FALSE(SpawnDetached({"true", {}, "/nonexistent/folder"}).ok());
    EXPECT_FALSE(SpawnDetached({"", {}, ""}).ok());
}

TEST(UserConfigFolder, FollowsXdgConfigHomeWhenAbsolute) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied, since setenv may invalidate the text getenv pointed to. Later old is tested only for
    // null, because an empty saved text cannot tell an unset variable from an empty one.
    std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
    EXPECT_EQ(UserConfigFolder(), "/somewhere/config");
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_NE(UserConfigFolder(), "relative");
    EXPECT_EQ(UserConfigFolder().substr(UserConfigFolder().size() - 8), "/.config");
    if (old)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace kelvane::os
