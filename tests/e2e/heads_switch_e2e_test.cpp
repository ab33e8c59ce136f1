// Choosing the heads from the command line, and the catalog that names them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "heads/head_catalog.h"
#include "support/run_binary.h"
#include "support/temp_tree.h"

namespace kelvane {
namespace {

using test::ReadWholeFile;
using test::RunKelvane;
using test::RunResult;
using test::TempTree;

TEST(HeadsSwitch, TheCatalogIsPrintedWithoutTouchingTheStore) {
    TempTree config;
    RunResult r = RunKelvane({"--heads"}, {"LC_ALL=C.UTF-8", "XDG_CONFIG_HOME=" + config.Root()});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.stdErr, "");
    std::istringstream lines(r.stdOut);
    std::vector<std::string> heads;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line.rfind("# ", 0) == 0) continue;
        // The short name, blanks, the name.
        const std::size_t blank = line.find(' ');
        const std::size_t name = line.find_first_not_of(' ', blank);
        ASSERT_NE(name, std::string::npos) << line;
        heads.push_back(line.substr(name));
        EXPECT_EQ(line.substr(0, blank), AsciiHeadName(heads.back())) << line;
    }
    EXPECT_EQ(heads, BuildHeadCatalog(CapabilityFlags{}));
    struct stat st;
    EXPECT_NE(::stat(config.Path("kelvane").c_str(), &st), 0);  // no store, not even its folder
}

TEST(HeadsSwitch, SetsTheHeadsOfTheRunOrFailsAndKeepsThem) {
    TempTree t;
    t.File("in/a.txt", "abc");
    const std::string list = t.Path("list.csv");
    const std::vector<std::string> env = {"TZ=Asia/Tokyo", "LC_ALL=C.UTF-8"};
    RunResult r = RunKelvane(
        {"/f", t.Path("in"), "/l", list, "/heads", "サイズ（バイト）|MD5|ファイル名", "/auto"},
        env);
    EXPECT_EQ(r.exitCode, 0) << r.stdErr;
    const std::string expected =
        "\"サイズ（バイト）\",\"MD5\",\"ファイル名\"\r\n"
        "\"3\",\"900150983cd24fb0d6963f7d28e17f72\",\"a.txt\"\r\n";
    EXPECT_EQ(ReadWholeFile(list), expected);
    // The short names, typed under the C locale, give the same list.
    r = RunKelvane({"/f", t.Path("in"), "/l", list, "/c", "size|md5|name", "/auto"},
                   {"TZ=Asia/Tokyo", "LC_ALL=C"});
    EXPECT_EQ(r.exitCode, 0) << r.stdErr;
    EXPECT_EQ(ReadWholeFile(list), expected);

    // A name that is no head: reported, the run goes on with the heads it had
    // and ends with status 1.
    r = RunKelvane({"/f", t.Path("in"), "/l", list, "/c", "ファイル名|MD55|", "/h", "/auto"}, env);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.stdErr.find("kelvane: /heads: no head is named \"MD55\""), std::string::npos)
        << r.stdErr;
    const std::string bytes = ReadWholeFile(list);
    EXPECT_EQ(bytes.rfind("\"a.txt\",\"" + t.Path("in") + "\",\"3\",\"", 0), 0u) << bytes;
}

}  // namespace
}  // namespace kelvane
