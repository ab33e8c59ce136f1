/*
 * Pins the order in which ManualPath looks for a manual, over a temporary folder tree filled step
 * by step, so each expectation depends on the files created before it.
 */
#include "app/manual.h"

#include <gtest/gtest.h>

#include "support/temp_tree.h"

namespace kelvane {
namespace {

TEST(ManualPath, TheInstalledManualFirstThenTheBuildCopy) {
    test::TempTree t;
    const std::string bin = t.Folder("usr/bin");
    EXPECT_EQ(ManualPath(bin), "");  // none at all
    t.File("usr/bin/docs/index.html", "build copy");
    EXPECT_EQ(ManualPath(bin), bin + "/docs/index.html");
    t.File("usr/share/doc/kelvane/index.html", "installed");
    EXPECT_EQ(ManualPath(bin), bin + "/../share/doc/kelvane/index.html");
    // A trailing slash on the folder must not show up doubled in the result.
    EXPECT_EQ(ManualPath(bin + "/"), bin + "/../share/doc/kelvane/index.html");
    EXPECT_EQ(ManualPath(""), "");
}

}  // namespace
}  // namespace kelvane
