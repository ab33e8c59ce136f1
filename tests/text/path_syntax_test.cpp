/*
 * Pins how paths are taken apart under the two styles, which are passed in as an argument, so
 * Windows rules are tested on any platform. A table covers root length and absoluteness together,
 * and single checks cover adding, removing and finding separators and reading the drive.
 */
#include "text/path_syntax.h"

#include <gtest/gtest.h>

namespace kelvane::text {
namespace {

constexpr PathStyle kPosix = PathStyle::Posix;
constexpr PathStyle kWindows = PathStyle::Windows;

TEST(PathSyntax, RootsAndAbsolutePaths) {
    struct Case {
        const char* path;
        PathStyle style;
        std::size_t root;
        bool absolute;
    };
    // The root length counts the separator that ends the root: for the share with docs, 2 + 3 + 1
    // + 5 is 11, and the backslash after it makes 12. A root longer than 0 does not make a path
    // absolute, as the two drive-relative rows show.
    const Case cases[] = {
        {"/", kPosix, 1, true},
        {"/home/a", kPosix, 1, true},
        {"data/a", kPosix, 0, false},
        {"C:\\data", kPosix, 0, false},  // a name like any other on Linux
        {"\\\\srv\\share", kPosix, 0, false},
        {"C:\\", kWindows, 3, true},
        {"z:/tmp/tree", kWindows, 3, true},
        {"C:data", kWindows, 2, false},  // the current folder of drive C
        {"\\data", kWindows, 1, false},  // the root of the current drive
        {"\\\\srv\\share\\docs", kWindows, 12, true},
        {"\\\\srv\\share", kWindows, 11, true},
        {"//srv/share/", kWindows, 12, true},
        {"data\\a", kWindows, 0, false},
        {"", kWindows, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathRootLength(c.path, c.style), c.root) << c.path;
        EXPECT_EQ(IsAbsolutePath(c.path, c.style), c.absolute) << c.path;
    }
}

TEST(PathSyntax, SeparatorsAtTheEnds) {
    EXPECT_EQ(WithFinalSeparator("C:\\data", kWindows), "C:\\data\\");
    EXPECT_EQ(WithFinalSeparator("C:/data/", kWindows), "C:/data/");
    EXPECT_EQ(WithFinalSeparator("a\\b", kPosix), "a\\b/");
    EXPECT_EQ(WithoutFinalSeparator("C:\\data\\", kWindows), "C:\\data");
    // The separator of a root stays, since "C:" alone would mean the current folder of that drive.
    EXPECT_EQ(WithoutFinalSeparator("C:\\", kWindows), "C:\\");
    EXPECT_EQ(WithoutFinalSeparator("/", kPosix), "/");
    EXPECT_EQ(WithoutFinalSeparator("/a/", kPosix), "/a");
    EXPECT_EQ(LastPathSeparator("C:\\a/b\\c", kWindows), 6u);
    EXPECT_EQ(LastPathSeparator("a\\b", kPosix), std::string::npos);
    EXPECT_EQ(FirstPathSeparator("a\\b/c", kWindows), 1u);
    EXPECT_EQ(DriveOfPath("d:\\x", kWindows), "d:");
    EXPECT_EQ(DriveOfPath("d:\\x", kPosix), "");
}

}  // namespace
}  // namespace kelvane::text
