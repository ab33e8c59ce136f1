/*
 * Checks the report of entries that a run could not read. Each test fills an UnreadEntries through
 * Add, in an order unlike that of the paths, then compares Count and the text from Lines. The
 * first covers the wording for each kind and cause in both languages; the second fills one object
 * from several threads and checks the cap on named entries.
 */
#include "engine/unread_entries.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "os/system_error.h"

namespace kelvane {
namespace {

// The cause selects the wording of a line, while the description is quoted at its end; the number
// and kind stay fixed.
Error Because(SystemCause cause, const char* description) {
    return Error{1, description, ErrorKind::System, cause};
}

TEST(UnreadEntries, NamesEachEntryInPathOrderWithItsReasonThenTheCount) {
    UnreadEntries unread;
    // With nothing added there is no count line either, so a complete run reports nothing.
    EXPECT_TRUE(unread.Lines().empty());
    unread.Add(UnreadKind::File, "/in/z.bin", Because(SystemCause::Denied, "Permission denied"));
    // NotFound and Gone both read as a folder that changed during the run; Denied below reads as
    // one not read.
    unread.Add(UnreadKind::Folder, "/in/gone/", Because(SystemCause::NotFound, "No such file"));
    unread.Add(UnreadKind::Folder, "/in/b/",
               Because(SystemCause::Gone, "the folder was replaced since the scan"));
    unread.Add(UnreadKind::Folder, "/in/a/", Because(SystemCause::Denied, "Permission denied"));
    // The newline must come out as "?", or this one entry would spread over two lines.
    unread.Add(UnreadKind::Entry, "/in/c/x\ny", Because(SystemCause::Denied, "Permission denied"));
    EXPECT_EQ(unread.Count(), 5u);
    EXPECT_EQ(unread.Lines(),
              (std::vector<std::string>{
                  "kelvane: '/in/a/': folder not read: Permission denied",
                  "kelvane: '/in/b/': folder skipped, it changed during the run: the folder was "
                  "replaced since the scan",
                  "kelvane: '/in/c/x?y': entry not queried: Permission denied",
                  "kelvane: '/in/gone/': folder skipped, it changed during the run: No such file",
                  "kelvane: '/in/z.bin': file not read, its checksum fields are empty: Permission "
                  "denied",
                  "kelvane: 5 entries could not be read; the list holds the rest (exit status 3)",
              }));
    // Under a Japanese locale in Japanese; the system's reasons stay as it gives them.
    const std::vector<std::string> japanese = unread.Lines(MessageLanguage::Japanese);
    // Five entries and the count; stopping here on a mismatch keeps the indexes below in range.
    ASSERT_EQ(japanese.size(), 6u);
    EXPECT_EQ(japanese[0], "kelvane: '/in/a/': 読めなかったフォルダ: Permission denied");
    EXPECT_EQ(japanese[4],
              "kelvane: '/in/z.bin': 読めなかったファイル（チェックサムの欄は空）: Permission "
              "denied");
    EXPECT_EQ(japanese[5],
              "kelvane: 読み込めなかった項目が 5 個あります。リストにはそれ以外が入っています"
              "（終了コード 3）");
}

// However many there are, from however many threads: the first hundred by
// path are named, and all are counted.
TEST(UnreadEntries, NamesAHundredAndCountsEveryOne) {
    UnreadEntries unread;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&unread, t] {
            for (int i = 0; i < 500; ++i) {
                char path[32];
                // Each number from 0 to 1999 occurs once: thread 3 at i = 24 gives 99. Zero
                // padding makes path order match numeric order.
                std::snprintf(path, sizeof path, "/in/f%04d", i * 4 + t);
                unread.Add(UnreadKind::File, path, os::ErrorFromNumber(EACCES));
            }
        });
    // All additions must be finished before the totals are read.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(unread.Count(), 2000u);
    const std::vector<std::string> lines = unread.Lines();
    ASSERT_EQ(lines.size(), UnreadEntries::kNamedLines + 1);
    // Only the start is compared, which leaves the system's wording of the reason open.
    EXPECT_EQ(lines.front().rfind("kelvane: '/in/f0000': ", 0), 0u) << lines.front();
    EXPECT_EQ(lines[99].rfind("kelvane: '/in/f0099': ", 0), 0u) << lines[99];
    EXPECT_EQ(lines.back(),
              "kelvane: 2000 entries could not be read (the first 100 by path are named); the "
              "list holds the rest (exit status 3)");
    EXPECT_EQ(
        unread.Lines(MessageLanguage::Japanese).back(),
        "kelvane: 読み込めなかった項目が 2000 個あります（パスの順に最初の 100 個を示しました）。"
        "リストにはそれ以外が入っています（終了コード 3）");
}

}  // namespace
}  // namespace kelvane
