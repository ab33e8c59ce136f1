#include "tools/tool_launch.h"

#include <gtest/gtest.h>

#include "support/recording_user_interface.h"

namespace kelvane {
namespace {

class RecordingShell : public ShellAction {
public:
    std::vector<ShellRequest> requests;
    // Set to false to play a failed start; the request is still recorded.
    bool result = true;
    bool Execute(const ShellRequest& request) override {
        requests.push_back(request);
        return result;
    }
};

// The parameter text is split as a Windows program splits its command line,
// then each argument's symbols are expanded: a list name with blanks or
// quotes stays one argument, and a symbol with nothing behind it adds none.
TEST(ToolArguments, SplitLikeAWindowsCommandLineThenExpanded) {
    ListOptions options;
    options.FileName = "/o d/a \"b\".csv";
    options.Folder = "/data";
    using Args = std::vector<std::string>;
    struct Case {
        const char* parameter;
        Args arguments;
    };
    const Case cases[] = {
        {"", {}},
        {"  \t ", {}},
        {"-a  b\tc", {"-a", "b", "c"}},
        {"%1", {"/o d/a \"b\".csv"}},
        {"\"%1\" /x", {"/o d/a \"b\".csv", "/x"}},
        {"--out=\"%1\"", {"--out=/o d/a \"b\".csv"}},  // quotes go wherever they stand
        {"x %2 y", {"x", "y"}},                        // nothing made the list before
        {"x \"%2\" y", {"x", "", "y"}},                // a quoted empty argument stays
        {"\"\"", {""}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"a \"\"q\"\" b\"", {"a \"q\" b"}},  // "" inside quotes: one quote
        {"\\\"q\\\"", {"\"q\""}},              // \" is a literal quote
        {"\"unclosed %f", {"unclosed /data"}},
        {"C:\\dir\\ b\\\\c", {"C:\\dir\\", "b\\\\c"}},  // backslashes before no quote stay
        {"\"C:\\dir\\\\\" x", {"C:\\dir\\", "x"}},      // 2n before a quote give n
        {"a\\\\\\\"b", {"a\\\"b"}},                     // 2n+1 give n and a quote
        {"%%1 \"%1\"", {"%1", "/o d/a \"b\".csv"}},
        {"%c;%x", {"a \"b\".csv;a \"b\""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToolArguments(c.parameter, options), c.arguments) << c.parameter;
}

class ToolLaunchTest : public ::testing::Test {
protected:
    ListOptions options;
    // The second tool is named 2 and also stands at number 2, so the fractional rows that round to
    // 2 start the same program as the name does.
    ToolList tools{
        {"edit", "/usr/bin/editor", "\"%1\" --in=%p", "%p", "open"},
        {"2", "/bin/named-two", "", "", "open"},
        {"three", "/bin/three", "", "", "print"},
    };
    test::RecordingUserInterface ui;
    RecordingShell shell;
    // Built before SetUp fills in the file name, so the environment has to see later changes to
    // options and shell.
    ToolEnvironment env{options, tools, ui, shell};

    void SetUp() override { options.FileName = "/out dir/a b;rm x'$(y)\".csv"; }
    std::vector<std::string> Files() const {
        std::vector<std::string> out;
        for (const auto& r : shell.requests) out.push_back(r.file);
        return out;
    }
};

TEST_F(ToolLaunchTest, RunToolPicksByNameThenByRoundedNumber) {
    struct Case {
        const char* value;
        std::vector<std::string> files;
    };
    // A name is tried before a number, and numbers count from 1. The text 0 opens the list file,
    // but 0.4 starts nothing although it rounds to 0. Rounding 3.5 gives 4, which is past the last
    // tool.
    const Case cases[] = {
        {"0", {"/out dir/a b;rm x'$(y)\".csv"}},
        {"edit", {"/usr/bin/editor"}},
        {"Edit", {}},               // names are matched exactly
        {"2", {"/bin/named-two"}},  // a tool named 2 wins over number 2
        {"1", {"/usr/bin/editor"}},
        {"3", {"/bin/three"}},
        {"4", {}},
        {"-1", {}},
        {"1.5", {"/bin/named-two"}},  // half to even: 2
        {"2.5", {"/bin/named-two"}},  // half to even: 2
        {"3.5", {}},                  // 4
        {"0.4", {}},
        {"0.6", {"/usr/bin/editor"}},
        {" 3 ", {"/bin/three"}},
        {"3e0", {"/bin/three"}},
        {"0x1", {}},
        {"inf", {}},
        {"nan", {}},
        {"", {}},
        {"1e999", {}},
    };
    for (const auto& c : cases) {
        shell.requests.clear();
        RunTool(c.value, env);
        EXPECT_EQ(Files(), c.files) << c.value;
    }
    // A value that selects no tool is ignored silently.
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ToolLaunchTest, ExpandsSymbolsInsideEachArgumentAfterSplitting) {
    ASSERT_TRUE(LaunchTool(1, env));
    ASSERT_EQ(shell.requests.size(), 1u);
    const ShellRequest& r = shell.requests[0];
    EXPECT_EQ(r.operation, "open");
    // Splitting comes first, so the blanks and the quote in the file name cannot divide an
    // argument. The text gives %1 and --in=%p, and each is expanded in place.
    EXPECT_EQ(r.arguments,
              (std::vector<std::string>{"/out dir/a b;rm x'$(y)\".csv", "--in=/out dir"}));
    EXPECT_EQ(r.folder, "/out dir");
    EXPECT_FALSE(r.asDocument);
}

TEST_F(ToolLaunchTest, AFailedStartShowsTheMessageAndNothingElse) {
    shell.result = false;
    EXPECT_FALSE(LaunchTool(3, env));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "ツールの起動に失敗しました。");
    EXPECT_EQ(ui.messages[0].title, "ゾルテム");
    EXPECT_EQ(ui.messages[0].icon, MessageIcon::None);
    EXPECT_EQ(ui.messages[0].buttons, MessageButtons::Ok);
    // Opening the list file reports nothing.
    RunTool("0", env);
    EXPECT_EQ(ui.messages.size(), 1u);
    // Numbers outside the list fail before the shell is asked. The two requests counted below are
    // tool 3 and the list file.
    EXPECT_FALSE(LaunchTool(0, env));
    EXPECT_FALSE(LaunchTool(9, env));
    EXPECT_EQ(shell.requests.size(), 2u);
}

TEST_F(ToolLaunchTest, OpenListFileOpensTheLastListAsADocument) {
    // With time symbols on, the list to open is OutputFileName1. The FileName from SetUp is not
    // used in its place, even while no output name is known.
    options.UseTimeSymbol = 1;
    OpenListFile(options, shell);  // nothing written yet: nothing happens
    EXPECT_TRUE(shell.requests.empty());
    options.OutputFileName1 = "/out/20240102.csv";
    OpenListFile(options, shell);
    ASSERT_EQ(shell.requests.size(), 1u);
    EXPECT_EQ(shell.requests[0].file, "/out/20240102.csv");
    EXPECT_EQ(shell.requests[0].operation, "open");
    EXPECT_TRUE(shell.requests[0].asDocument);
    EXPECT_TRUE(shell.requests[0].arguments.empty());
    EXPECT_TRUE(shell.requests[0].folder.empty());
}

}  // namespace
}  // namespace kelvane
