// What the progress window shows while a run waits for large files: the
// folder of the rows being written, the count from the start, and which file
// is read and how far.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "checksum/files_being_read.h"
#include "engine/make_list.h"
#include "support/recording_user_interface.h"
#include "support/temp_tree.h"

namespace kelvane {
namespace {

using test::TempTree;

std::size_t IndexOf(const std::vector<std::string>& calls, const std::string& call) {
    return std::size_t(std::find(calls.begin(), calls.end(), call) - calls.begin());
}

// Pool threads read the files while the writer waits, or (1) the writer
// reads them itself between its checks.
class RunProgress : public ::testing::TestWithParam<unsigned> {};

TEST_P(RunProgress, FollowsTheRowsAndNamesTheLargeFileTheyWaitFor) {
    // The folders above the deepest are done at once; the deepest begins
    // with large files (MD2 reads about 10 MB a second), then more than a
    // chunk of small files, then one more large file.
    TempTree tree;
    const std::string large(std::size_t(4) << 20, 'g');
    tree.File("in/top.txt", "t");
    tree.File("in/top2.txt", "t");
    tree.File("in/a/mid.txt", "m");
    tree.File("in/a/b/g1.bin", large);
    tree.File("in/a/b/g2.bin", large + "h");
    for (int i = 0; i < 30; ++i) tree.File("in/a/b/s" + std::to_string(i) + ".txt", "s");
    for (int i = 100; i < 400; ++i) tree.File("in/a/b/t" + std::to_string(i) + ".txt", "t");
    tree.File("in/a/b/z.bin", large + "z");
    ListOptions options;
    options.Folder = tree.Path("in");
    options.FileName = tree.Path("list.csv");
    options.SubdirChk = 1;
    options.Heads = {"ファイル名", "MD2"};
    FolderList folders;
    test::RecordingUserInterface ui;
    std::atomic<bool> cancel{false};
    RunEnvironment env{ui, cancel, true, {}, GetParam()};
    ASSERT_TRUE(MakeListCommand(options, folders, env));

    const std::vector<std::string>& calls = ui.calls;
    // The count stands before the first folder's rows are waited for.
    const std::size_t firstFolder =
        IndexOf(calls, "SetProgressText " + tree.Path("in") + "/を検索中…");
    ASSERT_LT(firstFolder, calls.size());
    ASSERT_GT(firstFolder, 0u);
    EXPECT_EQ(calls[firstFolder - 1], "SetProgressLabel 0個のファイルを追加");

    const std::regex reading("SetProgressReading (g1|g2|z)\\.bin を読み込み中… (\\d+)%");
    const std::regex label("SetProgressLabel (\\d+)個のファイルを追加");
    std::size_t firstReading = calls.size(), cleared = calls.size();
    std::map<std::string, std::vector<int>> percents;
    std::set<unsigned long> countsShownWhileReading;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        std::smatch m, count;
        if (std::regex_match(calls[i], m, reading)) {
            if (firstReading == calls.size()) firstReading = i;
            percents[m[1]].push_back(std::stoi(m[2]));
            if (std::regex_match(calls[i - 1], count, label))
                countsShownWhileReading.insert(std::stoul(count[1]));
        } else if (calls[i] == "SetProgressReading " && firstReading < i) {
            cleared = std::min(cleared, i);
        }
    }
    ASSERT_LT(firstReading, calls.size()) << "no file named while the rows waited";
    // The folders before the large files are written while those are read:
    // the window comes to the deepest folder and names the file there. Pool
    // threads may begin a large file while the rows above are still being
    // computed, so with them only the coming is certain.
    const std::size_t deepest =
        IndexOf(calls, "SetProgressText " + tree.Path("in/a/b") + "/を検索中…");
    ASSERT_LT(deepest, calls.size());
    EXPECT_LT(IndexOf(calls, "SetProgressBar 2/3"), deepest);
    if (GetParam() == 1) {
        EXPECT_LT(deepest, firstReading);
    } else {
        bool namedThere = false;
        for (std::size_t i = deepest; i < calls.size(); ++i)
            namedThere |= std::regex_match(calls[i], reading);
        EXPECT_TRUE(namedThere) << "no file named while the deepest folder's rows waited";
    }
    for (const auto& [file, shown] : percents) {
        EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << file;
        EXPECT_LE(shown.back(), 100) << file;
    }
    // The rows written before a wait are counted, not only each tenth: the
    // three above, the two large files and the 330 small ones before z.bin,
    // which a large file's read no longer holds back. (Pool threads read
    // z.bin ahead, while the rows wait for the first two.)
    if (GetParam() == 1) {
        EXPECT_EQ(countsShownWhileReading.count(335), 1u);
    }
    // Once the rows come, the line goes, before the folder's count.
    ASSERT_LT(cleared, calls.size());
    EXPECT_LT(cleared, IndexOf(calls, "SetProgressBar 3/3"));
}

INSTANTIATE_TEST_SUITE_P(Workers, RunProgress, ::testing::Values(1u, 4u));

TEST(FilesBeingRead, TheOldestReadIsShownUntilItEnds) {
    FilesBeingRead files;
    EXPECT_FALSE(files.Oldest());
    {
        FileRead small(nullptr, "/x/small", 10);  // not registered
        small.Count(10);
        EXPECT_FALSE(files.Oldest());
        FileRead first(&files, "/x/first.bin", 1000);
        {
            FileRead second(&files, "/x/second.bin", 50);
            first.Count(370);
            second.Count(50);
            const auto oldest = files.Oldest();
            ASSERT_TRUE(oldest);
            EXPECT_EQ(oldest->path, "/x/first.bin");
            EXPECT_EQ(PercentRead(*oldest), 37u);
        }
        EXPECT_EQ(files.Oldest()->path, "/x/first.bin");
    }
    EXPECT_FALSE(files.Oldest());

    struct Case {
        uint64_t size, done;
        unsigned percent;
    };
    for (const Case& c : {Case{1000, 0, 0}, Case{1000, 999, 99}, Case{1000, 1000, 100},
                          Case{1000, 5000, 100},  // grew while it was read
                          Case{0, 0, 100}, Case{UINT64_MAX, UINT64_MAX / 2 + 1, 50},
                          Case{UINT64_MAX, UINT64_MAX - 1, 99}})
        EXPECT_EQ(PercentRead({"f", c.size, c.done}), c.percent) << c.size << " " << c.done;
}

}  // namespace
}  // namespace kelvane
