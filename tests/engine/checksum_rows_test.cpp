// The checksum columns of a whole list, with small files hashed side by side
// in SIMD lanes: byte for byte the same for every lane kernel and worker count.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "checksum/crc_calculator.h"
#include "checksum/hash_calculator.h"
#include "engine/make_list.h"
#include "support/child_processes.h"
#include "support/recording_user_interface.h"
#include "support/temp_tree.h"

namespace kelvane {
namespace {

using test::ReadWholeFile;
using test::TempTree;

// Makes the list in a child process with KELVANE_DIGEST_KERNEL set to kernel
// (unset when empty), so the run reads the variable as a user's run would.
// Returns the list's bytes, or "" when the run failed.
std::string ListWith(const TempTree& tree, const char* kernel, unsigned workers,
                     const std::vector<std::string>& heads = {
                         "ファイル名（相対パス）", "MD2", "MD4", "MD5", "SHA", "CRC32", "SHA256"}) {
    const std::string listPath = tree.Path("out/list.csv");
    std::remove(listPath.c_str());
    const int code = test::RunInChild([&] {
        if (*kernel)
            ::setenv("KELVANE_DIGEST_KERNEL", kernel, 1);
        else
            ::unsetenv("KELVANE_DIGEST_KERNEL");
        ListOptions options;
        options.Folder = tree.Path("in");
        options.FileName = listPath;
        options.SubdirChk = 1;
        options.Heads = heads;
        FolderList folders;
        test::RecordingUserInterface ui;
        std::atomic<bool> cancel{false};
        RunEnvironment env{ui, cancel, true, {}, workers};
        return MakeListCommand(options, folders, env) ? 0 : 1;
    });
    return code == 0 ? ReadWholeFile(listPath) : std::string();
}

// The row of a file computed by the one-shot calculators, apart from the
// run: "relative path","MD2","MD4","MD5","SHA","CRC32","SHA256" with CR LF.
std::string RowOf(const std::string& relative, const std::string& content) {
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(content.data()),
                                         content.size());
    std::string row = "\"" + relative + "\"";
    for (int32_t id : {kCalgMD2, kCalgMD4, kCalgMD5, kCalgSHA}) {
        cCrypt crypt;
        crypt.EncryptionAlgorithm(id);
        row += ",\"" + crypt.GetCalculatedString(bytes) + "\"";
    }
    clsCRC crc;
    crc.Algorithm(1);
    row += ",\"" + crc.GetCalculatedString(bytes) + "\"";
    cCrypt sha256;
    sha256.EncryptionAlgorithm(kCalgSHA256);
    return row + ",\"" + sha256.GetCalculatedString(bytes) + "\"\r\n";
}

TEST(ChecksumRows, SameListForEveryLaneKernelAndWorkerCount) {
    TempTree tree;
    tree.Folder("out");
    std::mt19937 rng(7);
    std::vector<std::string> rows;
    auto file = [&](const std::string& relative, std::size_t n) {
        std::string s(n, '\0');
        for (auto& c : s) c = char(rng());
        tree.File("in/" + relative, s);
        rows.push_back(RowOf(relative, s));
    };
    // Folders of different widths, so lanes are filled from batches of every
    // size; files of random sizes, every length below two blocks among them.
    int made = 0;
    for (int folder = 0; folder < 6; ++folder)
        for (int i = 0; i < 5 + folder * 15; ++i, ++made)
            file("d" + std::to_string(folder) + "/f" + std::to_string(i),
                 made < 130 ? std::size_t(made) : rng() % 20000);
    // A large file, which keeps the one-stream path, and one that goes into
    // the lanes but would leave most of them idle, beside small ones.
    file("d2/large", (std::size_t(1) << 20) + 3);
    file("d4/middle", 300000);

    const std::string reference = ListWith(tree, "scalar", 1);
    ASSERT_NE(reference, "");
    for (const std::string& row : rows) EXPECT_NE(reference.find(row), std::string::npos) << row;
    for (const char* kernel : {"", "scalar", "interleave", "avx2", "avx512"})
        for (unsigned workers : {1u, 3u, 8u}) {
            if (std::string_view(kernel) == "scalar" && workers == 1) continue;  // the reference
            EXPECT_EQ(ListWith(tree, kernel, workers), reference)
                << "kernel " << (*kernel ? kernel : "(chosen)") << ", " << workers << " workers";
        }
}

// Folders of large files, which workers take several at a time and hash
// side by side: how many go together depends on the worker count, so each
// count groups them differently; the rows must not change.
TEST(ChecksumRows, SameListForLargeFilesSideBySide) {
    TempTree tree;
    tree.Folder("out");
    std::mt19937 rng(11);
    std::vector<std::string> rows;  // by the one-shot calculators
    const auto file = [&](const std::string& relative, std::size_t n) {
        std::string s(n, '\0');
        for (auto& c : s) c = char(rng());
        tree.File("in/" + relative, s);
        const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(s.data()), n);
        clsCRC crc;
        crc.Algorithm(1);
        std::string row = "\"" + relative + "\",\"" + crc.GetCalculatedString(bytes) + "\"";
        for (int32_t id : {kCalgMD4, kCalgMD5, kCalgSHA}) {
            cCrypt crypt;
            crypt.EncryptionAlgorithm(id);
            row += ",\"" + crypt.GetCalculatedString(bytes) + "\"";
        }
        rows.push_back(row + "\r\n");
    };
    constexpr std::size_t kMiB = std::size_t(1) << 20;
    // Sizes of every kind of last block; small files between the large ones.
    const std::size_t sizes[] = {kMiB + 1, kMiB + 55, kMiB + 56,      2 * kMiB + 64 + 7,
                                 kMiB,     kMiB + 63, 3 * kMiB + 100, kMiB + 120};
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        file("big/l" + std::to_string(i), sizes[i]);
        file("big/s" + std::to_string(i), rng() % 5000);
    }
    file("pair/a", kMiB + 9);
    file("pair/b", kMiB + 10);
    // Folders of one to three large files, hashed together across folders;
    // empty files and small ones beside them.
    for (int f = 0; f < 7; ++f) {
        const std::string folder = "few/f" + std::to_string(f) + "/";
        for (int i = 0; i <= f % 3; ++i) file(folder + "l" + std::to_string(i), kMiB + rng() % 200);
        file(folder + "empty", 0);
        if (f % 2) file(folder + "s", rng() % 3000);
    }
    // One file far larger than the others of its folder: hashed alone.
    for (int i = 0; i < 6; ++i) file("video/p" + std::to_string(i), kMiB + rng() % 500);
    file("video/v", 8 * kMiB + 5);

    const std::vector<std::string> heads = {"ファイル名（相対パス）", "CRC32", "MD4", "MD5", "SHA"};
    const std::string reference = ListWith(tree, "scalar", 1, heads);
    ASSERT_NE(reference, "");
    for (const std::string& row : rows) EXPECT_NE(reference.find(row), std::string::npos) << row;
    for (const char* kernel : {"", "scalar", "interleave", "avx2", "avx512"})
        for (unsigned workers : {1u, 3u, 8u, 16u}) {
            if (std::string_view(kernel) == "scalar" && workers == 1) continue;  // the reference
            EXPECT_EQ(ListWith(tree, kernel, workers, heads), reference)
                << "kernel " << (*kernel ? kernel : "(chosen)") << ", " << workers << " workers";
        }
}

}  // namespace
}  // namespace kelvane
