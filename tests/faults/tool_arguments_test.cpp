// Tools started by the program: file names and folders full of shell syntax
// reach the started program as single, unchanged arguments, and no shell
// ever reads them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "faults/fault_run.h"
#include "support/temp_tree.h"

namespace kelvane {
namespace {

using test::ReadWholeFile;
using test::TempTree;

// Splits the recorder's output: NUL after each argument.
std::vector<std::string> Arguments(const std::string& bytes) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\0') {
            out.push_back(bytes.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

TEST(ToolArguments, ShellSyntaxInNamesReachesTheToolUnchanged) {
    TempTree t;
    const std::string hostile = "-x \"q\" 's' ;ls $(touch pwned) `touch pwned2` 100%c %1";
    // The tool's own path is expanded too, so its folder holds no "%".
    const std::string tools = t.Folder("tools -x \"q\" 's' ;ls $(touch pwned) `touch pwned2`");
    const std::string outFolder = t.Folder("out " + hostile);
    const std::string listed = t.Folder("in " + hostile);
    // The recorder writes its working folder, then each argument, NUL after each.
    const std::string recorder = t.File(
        "tools -x \"q\" 's' ;ls $(touch pwned) `touch pwned2`/record args.sh",
        "#!/bin/sh\n"
        "out=\"$(dirname \"$0\")/args.out\"\n"
        "{ printf '%s\\000' \"$(pwd)\"; for a in \"$@\"; do printf '%s\\000' \"$a\"; done; } "
        "> \"$out.tmp\"\n"
        "mv \"$out.tmp\" \"$out\"\n");
    ASSERT_EQ(::chmod(recorder.c_str(), 0755), 0);

    // The tool as the store holds it; the program starts it with "/o".
    const std::string parameter =
        "%1 \"%c\" --name=%x %f -literal \"$(touch pwned3)\" `touch pwned4` ; %% \"\"";
    const std::string home = t.Folder("home");
    t.File("home/kelvane/settings.ini", "[Tool]\nName1=rec\nApplication1=" + recorder +
                                            "\nParameter1=" + parameter +
                                            "\nDefaultDirectory1=%p\nOperation1=open\n");
    const std::string listFile = outFolder + "/" + hostile + ".csv";
    faults::RunOutcome r =
        faults::RunProgram({"/folder", listed, "/list", listFile, "/o", "rec"}, home);
    EXPECT_EQ(r.exitCode, 0) << r.stdErr;
    EXPECT_EQ(r.stdErr, "");

    const std::string record = tools + "/args.out";
    for (int i = 0; i < 2000 && ReadWholeFile(record).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::vector<std::string> expected{outFolder,
                                            listFile,
                                            hostile + ".csv",
                                            "--name=" + hostile,
                                            listed,
                                            "-literal",
                                            "$(touch pwned3)",
                                            "`touch",
                                            "pwned4`",
                                            ";",
                                            "%",
                                            ""};
    EXPECT_EQ(Arguments(ReadWholeFile(record)), expected);
    // Nothing was run by a shell, anywhere.
    for (const char* name : {"pwned", "pwned2", "pwned3", "pwned4"}) {
        for (const auto& folder : {tools, outFolder, listed, t.Root()})
            EXPECT_FALSE(std::filesystem::exists(folder + "/" + name)) << folder << "/" << name;
    }
}

}  // namespace
}  // namespace kelvane
