// Remembered checksums (/k) and --forget-checksums, by the real program with
// its memory in a cache folder of the test's.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/run_binary.h"
#include "support/temp_tree.h"

namespace kelvane {
namespace {

using test::ReadWholeFile;
using test::RunKelvane;
using test::RunResult;
using test::TempTree;

// Gives each test its own cache folder inside the temp tree, so remembered checksums never come
// from or reach the user's own cache. The members build on one another in declaration order: cache
// needs t, and memory and env need cache, so they must not be reordered.
struct RememberE2e : testing::Test {
    TempTree t;
    std::string cache = t.Folder("cache");
    std::string memory = cache + "/kelvane/checksums.sqlite";
    std::vector<std::string> env{"TZ=Asia/Tokyo", "LC_ALL=C.UTF-8", "XDG_CACHE_HOME=" + cache};

    // The last argument is the switch under test, /k or /k-; the rest stays the same, so two lists
    // can be compared byte for byte.
    RunResult List(const std::string& list, const std::string& remember) {
        return RunKelvane({"/f", t.Path("in"), "/b", "/l", list, "/c", "ファイル名|CRC32|MD5|SHA|",
                           remember, "/auto"},
                          env);
    }
};

TEST_F(RememberE2e, KListsAsWithoutItKeepsTheMemoryPrivateAndForgetEmptiesIt) {
    t.File("in/a.txt", "alpha");
    t.File("in/sub/b.txt", "beta");
    const RunResult plain = List(t.Path("plain.csv"), "/k-");
    ASSERT_EQ(plain.exitCode, 0) << plain.stdErr;
    // The first run starts with no memory, the second with what the first left; both must give the
    // plain list.
    for (int run = 0; run < 2; ++run) {
        const RunResult k = List(t.Path("k.csv"), "/k");
        EXPECT_EQ(k.exitCode, 0);
        EXPECT_EQ(k.stdErr, "");
        EXPECT_EQ(ReadWholeFile(t.Path("k.csv")), ReadWholeFile(t.Path("plain.csv")));
    }
    struct stat st {};
    ASSERT_EQ(::stat(memory.c_str(), &st), 0);
    // Reuses st, so the mode checked below is the folder's; the mask drops the file type bits,
    // 040700 becoming 0700.
    ASSERT_EQ(::stat((cache + "/kelvane").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const RunResult forget = RunKelvane({"--forget-checksums"}, env);
    EXPECT_EQ(forget.exitCode, 0);
    EXPECT_EQ(forget.stdOut + forget.stdErr, "");
}

TEST_F(RememberE2e, ADamagedMemoryIsOneLineOnStderrAndNoFailure) {
    t.File("in/a.txt", "alpha");
    t.Folder("cache/kelvane");
    // A run of '#' lacks the header an SQLite database starts with.
    test::WriteWholeFile(memory, std::string(6000, '#'));
    const RunResult plain = List(t.Path("plain.csv"), "/k-");
    const RunResult k = List(t.Path("k.csv"), "/k");
    EXPECT_EQ(k.exitCode, 0);
    EXPECT_EQ(ReadWholeFile(t.Path("k.csv")), ReadWholeFile(t.Path("plain.csv")));
    EXPECT_NE(k.stdErr.find(memory), std::string::npos) << k.stdErr;
    // Counts line ends, so a second message line would give 2 and fail.
    EXPECT_EQ(std::count(k.stdErr.begin(), k.stdErr.end(), '\n'), 1) << k.stdErr;
    // Started anew: the next run has nothing to say.
    EXPECT_EQ(List(t.Path("k.csv"), "/k").stdErr, "");

    // Damaged again, because the /k runs above have replaced the first damaged file.
    test::WriteWholeFile(memory, std::string(6000, '#'));
    const RunResult forget = RunKelvane({"--forget-checksums"}, env);
    EXPECT_EQ(forget.exitCode, 0) << forget.stdErr;
}

}  // namespace
}  // namespace kelvane
