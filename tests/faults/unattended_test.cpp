// Unattended runs: a session of its own, no terminal, no display, stdin from
// /dev/null. Nothing may wait for an answer, and every failure must show on
// stderr and in the exit status.
#include <gtest/gtest.h>

#include "faults/fault_run.h"
#include "support/temp_tree.h"

namespace kelvane {
namespace {

using faults::RunOptions;
using faults::RunOutcome;
using faults::RunProgram;
using test::ReadWholeFile;
using test::TempTree;

// One temporary tree serves the whole table. The cases differ in arguments, environment and what
// must be left behind, and the loop restores the list before each run.
TEST(Unattended, NoRunWaitsForAnAnswerAndEveryFailureIsReported) {
    TempTree t;
    const std::string in = t.Folder("in");
    t.File("in/a.txt", "abc");
    const std::string home = t.Folder("home");
    const std::string list = t.File("out/list.csv", "old list\r\n");
    // Application1 names a path that is never created, so "/o broken" finds its entry and then
    // fails when the tool is to be started.
    t.File("home/kelvane/settings.ini",
           "[Tool]\nName1=broken\nApplication1=" + t.Path("no such tool") + "\nOperation1=open\n");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int exitCode;
        std::vector<std::string> onStderr;  // each must appear
        // Compared for equality after the run, so false demands that the old text is gone, not
        // merely that it may be.
        bool listKept;
        std::vector<std::string> env = {};
    };
    // A failing exit status does not imply a kept list: the missing setting file and the tool that
    // cannot start both give 1, yet the old list must be gone afterwards.
    const Case cases[] = {
        {"an existing list without /auto asks, and nobody answers",
         {"/folder", in, "/list", list, "/make"},
         1,
         {"このファイルはすでに存在しています。"},
         true},
        {"a setting file that does not exist",
         {"/s", t.Path("missing.ini"), "/folder", in, "/list", list, "/auto"},
         1,
         {"設定ファイルの読み込みに失敗しました。"},
         false},
        {"a tool that cannot be started",
         {"/folder", in, "/list", list, "/o", "broken", "/auto"},
         1,
         {"ツールの起動に失敗しました。"},
         false},
        {"a folder that does not exist",
         {"/folder", t.Path("gone"), "/list", list, "/auto"},
         1,
         {"存在するフォルダ名を入力して下さい。"},
         true},
        {"a list in a folder that does not exist",
         {"/folder", in, "/list", t.Path("no/such/list.csv"), "/auto"},
         1,
         {"Error2", "作業は正常に終了しませんでした。"},
         true},
        {"a display that is named but gone is no display",
         {"/folder", in, "/list", list, "/auto"},
         0,
         {},
         false,
         {"DISPLAY=:7391", "WAYLAND_DISPLAY=wayland-7391", "XDG_RUNTIME_DIR=" + t.Root()}},
        {"a complete run replaces the list and says nothing",
         {"/folder", in, "/list", list, "/auto"},
         0,
         {},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Earlier cases replace the list, so without this a case that expects it kept would fail
        // because of the run before it.
        t.File("out/list.csv", "old list\r\n");
        RunOptions detached;  // setsid, stdin /dev/null, no DISPLAY
        detached.timeout = std::chrono::seconds(60);
        detached.env = c.env;
        RunOutcome r = RunProgram(c.args, home, detached);
        // After a timeout the exit status says nothing about the case, so the test ends here
        // instead of comparing it.
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.stdErr;
        EXPECT_EQ(r.stdOut, "");
        // An empty onStderr is a demand for silence, not a missing expectation.
        if (c.onStderr.empty()) {
            EXPECT_EQ(r.stdErr, "");
        }
        for (const auto& text : c.onStderr)
            EXPECT_NE(r.stdErr.find(text), std::string::npos) << r.stdErr;
        EXPECT_EQ(ReadWholeFile(list) == "old list\r\n", c.listKept);
    }
}

}  // namespace
}  // namespace kelvane
