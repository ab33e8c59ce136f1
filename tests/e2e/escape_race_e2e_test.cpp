// The real program on a tree whose folder keeps trading places with a link
// out of it while it is listed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/run_binary.h"
#include "support/temp_tree.h"

namespace kelvane {
namespace {

using test::ReadWholeFile;
using test::TempTree;

// MD5 and CRC32 of "SECRET", the content of every file outside.
constexpr const char* kSecretMd5 = "44c7be48226ebad5dca8216674cad62b";
constexpr const char* kSecretCrc = "AC5A2F63";

TEST(EscapeRace, NothingOutsideIsListedHashedOrWalkedWhileAFolderTradesPlacesWithALink) {
    TempTree t;
    const std::string top = t.Folder("top");
    for (int i = 0; i < 20; ++i) t.File("top/a/sw/in-" + std::to_string(i) + ".txt", "inside");
    t.File("top/a/sw/deeper/in-0.txt", "inside");
    t.File("top/a/plain.txt", "inside");
    for (int i = 0; i < 20; ++i) t.File("out/in-" + std::to_string(i) + ".txt", "SECRET");
    for (int i = 0; i < 500; ++i) t.File("out/secret-" + std::to_string(i) + ".txt", "SECRET");
    for (int i = 0; i < 150; ++i) t.File("out/deeper/in-" + std::to_string(i) + ".txt", "SECRET");
    t.Symlink("top/a/lnk", t.Path("out"));
    // Links inside the tree through the trading name: followed while it is
    // a folder, refused while it is the link.
    t.Symlink("top/a/flink", "sw/in-0.txt");
    t.Symlink("top/a/dlink", "sw/deeper");
    const std::string sw = t.Path("top/a/sw"), lnk = t.Path("top/a/lnk");

    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    std::thread trader([&] {
        while (!stop) {
            if (::renameat2(AT_FDCWD, sw.c_str(), AT_FDCWD, lnk.c_str(), RENAME_EXCHANGE) == 0)
                ++swaps;
        }
    });
    const std::string list = t.Path("list.csv");
    const std::string heads =
        "ファイル名（フルパス）|サイズ（バイト）|CRC32|MD5|ディレクトリ内の全ファイル数|"
        "ディレクトリ内の全ディレクトリ数";
    for (int run = 0; run < 30; ++run) {
        SCOPED_TRACE(run);
        // With the scan's totals, and (without subfolders) the walks of the
        // totals cache.
        std::vector<std::string> args = {"/folder", top,     run % 2 ? "/subfolder" : "/subfolder-",
                                         "/r",      "0",     "/c",
                                         heads,     "/list", list,
                                         "/auto"};
        if (run % 3 == 2)
            args = {"/folder", t.Path("top/a"), "/subfolder", "/r", "0",
                    "/c",      heads,           "/list",      list, "/auto"};
        const test::RunResult r = test::RunKelvane(args);
        // A folder that became a link, and the files reached through it,
        // are named as what could not be read.
        EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 3) << r.exitCode << r.stdErr;
        EXPECT_EQ(r.exitCode == 3, r.stdErr.rfind("kelvane: '", 0) == 0) << r.stdErr;
        const std::string text = ReadWholeFile(list);
        EXPECT_NE(text.find(run % 3 == 2 || run % 2 ? "plain.txt" : "/a\""), std::string::npos)
            << text;
        EXPECT_EQ(text.find("secret-"), std::string::npos) << text;
        EXPECT_EQ(text.find("/out"), std::string::npos) << text;
        EXPECT_EQ(text.find(kSecretMd5), std::string::npos) << text;
        EXPECT_EQ(text.find(kSecretCrc), std::string::npos) << text;
        // The totals, the last two fields: none reaches the 500 files outside.
        for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) {
            const std::size_t start = text.rfind("\",\"", at);
            const std::size_t before = text.rfind("\",\"", start - 1);
            for (const std::string& field : {text.substr(before + 3, start - before - 3),
                                             text.substr(start + 3, at - start - 4)}) {
                if (!field.empty() && field.find_first_not_of("0123456789") == std::string::npos) {
                    EXPECT_LT(std::stoul(field), 100u) << text;
                }
            }
        }
    }
    stop = true;
    trader.join();
    EXPECT_GT(swaps.load(), 1000);
}

// Each link's row: what its target gives when the target lies inside the
// listed folder, else what an unreadable file gives, with the link's own size.
TEST(EscapeRace, ALinkOutOfTheListedFolderReadsAsAnUnreadableFile) {
    TempTree t;
    const std::string top = t.Folder("top");
    t.File("top/sub/f.txt", "inside");
    t.File("out.txt", "SECRET");
    t.Symlink("top/rel", "sub/f.txt");
    t.Symlink("top/abs", t.Path("top/sub/f.txt"));
    t.Symlink("top/up", "../out.txt");
    t.Symlink("top/etc", "/etc/hostname");
    const std::string list = t.Path("list.csv");
    const test::RunResult r = test::RunKelvane(
        {"/folder", top, "/c", "ファイル名|サイズ（バイト）|CRC32|MD5", "/list", list, "/auto"});
    ASSERT_EQ(r.exitCode, 0) << r.stdErr;
    const std::string inside = ",\"6\",\"BAFEF2B4\",\"335cf4508dd597be4bfc9caa3e08b901\"\r\n";
    EXPECT_EQ(ReadWholeFile(list),
              "\"ファイル名\",\"サイズ（バイト）\",\"CRC32\",\"MD5\"\r\n"
              "\"abs\"" +
                  inside +
                  "\"etc\",\"13\",\"\",\"\"\r\n"
                  "\"rel\"" +
                  inside + "\"up\",\"10\",\"\",\"\"\r\n");
    // In a folder's totals too, from the scan and from a walk of its own.
    t.File("listed/dir/f.txt", "inside");
    t.Symlink("listed/dir/up", "../../out.txt");  // 13 bytes
    for (const char* subfolders : {"/subfolder", "/subfolder-"}) {
        SCOPED_TRACE(subfolders);
        const test::RunResult totals = test::RunKelvane(
            {"/folder", t.Path("listed"), subfolders, "/r", "0", "/c",
             "ファイル名|ディレクトリの全サイズ（バイト）", "/list", list, "/auto"});
        ASSERT_EQ(totals.exitCode, 0) << totals.stdErr;
        EXPECT_NE(ReadWholeFile(list).find("\"dir\",\"19\"\r\n"), std::string::npos)
            << ReadWholeFile(list);
    }
}

}  // namespace
}  // namespace kelvane
