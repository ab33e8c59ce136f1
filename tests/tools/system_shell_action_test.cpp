// Starts real programs: a small script that records its arguments and its
// working folder, and stand-ins for xdg-open and lp found first on PATH.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/config_home.h"
#include "support/recording_user_interface.h"
#include "support/temp_tree.h"
#include "tools/tool_launch.h"

namespace kelvane {
namespace {

using test::ReadWholeFile;
using test::TempTree;
using test::WriteWholeFile;

// Writes the working folder, then every argument followed by a NUL, into
// <its folder>/record (renamed into place so that a reader sees all or nothing).
constexpr const char* kRecorder =
    "#!/bin/sh\n"
    "out=\"$(dirname \"$0\")/record\"\n"
    "{ pwd; printf '%s\\n' \"$(basename \"$0\")\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; "
    "done; } "
    "> \"$out.part\"\n"
    "mv \"$out.part\" \"$out\"\n";

// One start as kRecorder saw it: two text lines, then the arguments.
struct Record {
    std::string folder, program;
    std::vector<std::string> arguments;
};

class SystemShellActionTest : public ::testing::Test {
protected:
    TempTree dir;
    // Built from dir, so it has to be declared after it.
    std::string bin = dir.Path("bin");
    // A std::string must not be built from a null pointer, hence the test for an unset PATH. The
    // value is taken before SetUp changes it.
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    SystemShellAction shell;
    test::RecordingUserInterface ui;

    void SetUp() override {
        std::filesystem::create_directories(bin);
        // The same script is installed under three names and records the name it was started by,
        // which tells the tests which program was chosen. With bin first on PATH, these copies
        // hide any installed xdg-open and lp.
        for (const char* name : {"recorder", "xdg-open", "lp"}) {
            WriteWholeFile(bin + "/" + name, kRecorder);
            ::chmod((bin + "/" + name).c_str(), 0755);
        }
        ::setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    }
    void TearDown() override { ::setenv("PATH", oldPath.c_str(), 1); }

    // Waits for the record of one start (the program is not waited for).
    Record Wait() {
        const std::string path = bin + "/record";
        // Waits at most 500 times 10 ms, about five seconds. If nothing started, the read gives
        // empty text and an empty Record, so the test fails on its comparison and does not hang.
        for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::string bytes = ReadWholeFile(path);
        // Removed so that the next Wait cannot pick up this record again.
        std::filesystem::remove(path);
        Record r;
        size_t nl = bytes.find('\n');
        if (nl == std::string::npos) return r;
        r.folder = bytes.substr(0, nl);
        size_t nl2 = bytes.find('\n', nl + 1);
        r.program = bytes.substr(nl + 1, nl2 - nl - 1);
        // Every argument ends with a NUL, which no argument can contain, so blanks, tabs and
        // quotes come through exactly and an empty argument still counts as one.
        for (size_t pos = nl2 + 1; pos < bytes.size();) {
            size_t nul = bytes.find('\0', pos);
            r.arguments.push_back(bytes.substr(pos, nul - pos));
            pos = nul + 1;
        }
        return r;
    }
};

TEST_F(SystemShellActionTest, HostileListNamesReachTheProgramAsSingleUnchangedArguments) {
    // These names hold characters that a shell, an option parser or the symbol expansion would act
    // on. Each must arrive as plain text.
    const std::string names[] = {
        "a b;rm x'$(y)\".csv", "-rf",       "--help", "`touch pwned`.csv",       "$(touch pwned)",
        "100%c.csv",           "tab\there", "*",      "semi;colon&amp|pipe>out",
    };
    const std::string work = dir.Path("list folder");
    std::filesystem::create_directories(work);
    ListOptions options;
    options.Folder = "/data";
    // The parameter text gives six arguments, with %% becoming a single percent sign. The folder
    // %p makes the program run in the list's own folder.
    ToolList tools{{"rec", bin + "/recorder", "%1 \"%c\" --name=%x %% -- %f", "%p", "open"}};
    for (const auto& name : names) {
        options.FileName = work + "/" + name;
        ASSERT_TRUE(LaunchTool(1, ToolEnvironment{options, tools, ui, shell})) << name;
        Record r = Wait();
        const size_t dot = name.rfind('.');
        // A name without a dot has an empty %x, so -rf is expected to give --name= with nothing
        // after it. For 100%c.csv the stem is 100%c, and its %c must not be expanded again.
        std::string stem = dot == std::string::npos ? "" : name.substr(0, dot);
        EXPECT_EQ(r.arguments, (std::vector<std::string>{options.FileName, name, "--name=" + stem,
                                                         "%", "--", "/data"}))
            << name;
        EXPECT_EQ(r.folder, work);
    }
    EXPECT_TRUE(ui.messages.empty());
    // Had a shell evaluated the names holding touch pwned, the file would have appeared in the
    // folder where the command ran.
    EXPECT_FALSE(std::filesystem::exists(work + "/pwned"));
    EXPECT_FALSE(std::filesystem::exists(bin + "/pwned"));
}

TEST_F(SystemShellActionTest, BareProgramNamesAreLookedUpOnThePath) {
    ASSERT_TRUE(shell.Execute({"open", "recorder", {"x y"}, "", false}));
    Record r = Wait();
    EXPECT_EQ(r.program, "recorder");
    EXPECT_EQ(r.arguments, std::vector<std::string>{"x y"});
}

TEST_F(SystemShellActionTest, DocumentsAndFoldersGoToTheDesktopHelpers) {
    // The leading dash belongs to the file name only; the helper has to receive the full path.
    const std::string doc = dir.Path("-list.csv");
    WriteWholeFile(doc, "a,b\r\n");
    ListOptions options;
    options.FileName = doc;
    OpenListFile(options, shell);
    Record r = Wait();
    EXPECT_EQ(r.program, "xdg-open");
    EXPECT_EQ(r.arguments, std::vector<std::string>{doc});

    // A list file that happens to be executable is still opened, never run.
    ::chmod(doc.c_str(), 0755);
    OpenListFile(options, shell);
    EXPECT_EQ(Wait().program, "xdg-open");

    // The operation is recognised regardless of case, and the extra argument does not reach lp.
    ASSERT_TRUE(shell.Execute({"PRINT", doc, {"ignored"}, "", false}));
    r = Wait();
    EXPECT_EQ(r.program, "lp");
    EXPECT_EQ(r.arguments, std::vector<std::string>{doc});

    ASSERT_TRUE(shell.Execute({"explore", dir.Root(), {}, "", false}));
    EXPECT_EQ(Wait().arguments, std::vector<std::string>{dir.Root()});

    // An address goes to the helper as one argument, with its blank left as it is.
    ASSERT_TRUE(shell.Execute({"open", "https://example.org/a b", {}, "", false}));
    EXPECT_EQ(Wait().arguments, std::vector<std::string>{"https://example.org/a b"});
}

TEST_F(SystemShellActionTest, WhatCannotBeStartedFails) {
    const std::string doc = dir.Path("list.csv");
    WriteWholeFile(doc, "x");
    // Each row has one reason to fail. The recorder itself can be started, so its rows fail
    // through the missing working folder and the unknown operation. Exploring needs a folder and
    // printing needs a file, so those two are given the opposite.
    const ShellRequest failing[] = {
        {"open", dir.Path("no such program"), {}, "", false},
        {"open", "no-such-program-anywhere", {}, "", false},
        {"open", bin + "/recorder", {}, dir.Path("no such folder"), false},
        {"explore", doc, {}, "", false},
        {"print", dir.Root(), {}, "", false},
        {"runas", bin + "/recorder", {}, "", false},
        {"open", "", {}, "", false},
    };
    for (const auto& request : failing)
        EXPECT_FALSE(shell.Execute(request)) << request.operation << " " << request.file;

    ToolList tools{{"missing", dir.Path("gone"), "", "", "open"}};
    ListOptions options;
    // Unlike a direct Execute, which only returns false, a tool started through RunTool reports
    // its failure to the user.
    RunTool("missing", ToolEnvironment{options, tools, ui, shell});
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"ツールの起動に失敗しました。"});

    // Without xdg-open a document cannot be opened.
    ::setenv("PATH", "/nonexistent", 1);
    EXPECT_FALSE(shell.Execute({"open", doc, {}, "", false}));
    EXPECT_FALSE(std::filesystem::exists(bin + "/record"));
}

}  // namespace
}  // namespace kelvane
