// The list's lock on Windows: a second writer neither empties nor joins a
// list that is being written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "os/output_file.h"

namespace kelvane::os {
namespace {

std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(OutputFile, AFileHasOneWriterAndTheSecondFailsWithoutTouchingIt) {
    const auto folder = std::filesystem::temp_directory_path() / "kelvane-output-lock";
    std::filesystem::create_directories(folder);
    const auto file = folder / "list.csv";
    std::ofstream(file, std::ios::binary) << "old";
    const std::string path = file.string();
    OutputFile first;
    ASSERT_TRUE(first.Open(path, OpenMode::Append));
    ASSERT_TRUE(first.Write("+"));
    for (const OpenMode mode : {OpenMode::Replace, OpenMode::Append}) {
        OutputFile second;
        auto opened = second.Open(path, mode);
        ASSERT_FALSE(opened);
        EXPECT_TRUE(opened.error().Is(SystemCause::InUse));
        EXPECT_EQ(opened.error().description.rfind(path + ": ", 0), 0u);
        EXPECT_EQ(Read(file), "old");
    }
    ASSERT_TRUE(first.Close());
    EXPECT_EQ(Read(file), "old+");
    // Closed, the file is free for the next run, which empties it.
    OutputFile next;
    ASSERT_TRUE(next.Open(path, OpenMode::Replace));
    EXPECT_TRUE(next.AtStart());
    ASSERT_TRUE(next.Write("new"));
    ASSERT_TRUE(next.Close());
    EXPECT_EQ(Read(file), "new");
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kelvane::os
