/*
 * Checks the heads that give parts of a path, and the path helpers beneath them. A test sets the
 * base folder in a RunValues, lets ComputePathRunValues derive the run-wide paths from it, and
 * then asks for single heads through the same resolve and evaluate steps for each name. The base
 * folder has to be set before that call, as the derived paths are not filled in otherwise.
 */
#include "heads/name_heads.h"

#include <gtest/gtest.h>

#include "heads/head_catalog.h"
#include "heads/row_caches.h"
#include "os/mount.h"
#include "support/temp_tree.h"

namespace kelvane {
namespace {

// Folder and name are joined as they are, so the folder must end with a slash. State and caches
// are new on each call, so no value carries over from an earlier one.
std::string Value(const std::string& head, const std::string& folder, const std::string& name,
                  const RunValues& run, uint32_t attributes = os::kAttrArchive) {
    os::DirEntry e;
    e.name = name;
    e.attributes = attributes;
    const std::string full = folder + name;
    ChecksumTexts sums{};
    std::vector<std::string> office;
    OfficeRowState state;
    RowCaches caches;
    EntryContext ctx{e, folder, full, run, sums, office, state, caches};
    return EvaluateHead(ResolveHead(head), head, ctx);
}

TEST(NameHeads, GiveEachPathPartOfAnEntry) {
    RunValues run;
    run.baseFolder = "/srv/data/";
    ComputePathRunValues(run);
    const std::string sub = "/srv/data/x/data/";  // the base folder's text recurs inside
    struct Case {
        const char* head;
        std::string folder, name, value;
    } cases[] = {
        {"ファイル名", sub, "a.txt", "a.txt"},
        {"ファイル名（フルパス）", sub, "a.txt", "/srv/data/x/data/a.txt"},
        {"ファイル名（相対パス）", sub, "a.txt", "x/data/a.txt"},
        {"ファイル名（相対パス）", "/srv/data/", "a.txt", "a.txt"},
        {"ディレクトリ名", sub, "a.txt", "data"},
        {"ディレクトリ名", "/", "a.txt", ""},
        {"ディレクトリ名（フルパス）", sub, "a.txt", "/srv/data/x/data"},
        {"パス名", sub, "a.txt", "/srv/data/x/data"},
        {"ディレクトリ名（フルパス）", "/", "a.txt", "/"},
        {"基本ディレクトリ名", sub, "a.txt", "/srv/data"},
        {"基本パス名", sub, "a.txt", "/srv/data"},
        {"ドライブレター", sub, "a.txt", ""},
        {"拡張子", sub, "archive.tar.gz", "GZ"},
        {"拡張子", sub, "README", ""},
        {"拡張子", sub, ".profile", "PROFILE"},
        {"拡張子", sub, "ends.", ""},
        {"MS-DOSファイル名", sub, "Long Name.txt", "Long Name.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Value(c.head, c.folder, c.name, run), c.value) << c.head << " " << c.name;
    // As a file this name would give "D"; the directory attribute alone makes the extension empty.
    EXPECT_EQ(Value("拡張子", sub, "pack.d", run, os::kAttrDirectory), "");
}

TEST(NameHeads, RootPathIsTheMountPointOfTheBaseFolder) {
    test::TempTree t;
    t.File("f.txt");
    RunValues run;
    run.baseFolder = t.Root() + "/";
    ComputePathRunValues(run);
    // The mount point depends on the machine, so it is looked up rather than written out.
    EXPECT_EQ(run.rootPath, os::MountPointOf(t.Root()));
    EXPECT_EQ(run.rootPath.back(), '/');
    EXPECT_EQ(run.basePath, t.Root());
    EXPECT_EQ(Value("ルートディレクトリ名", run.baseFolder, "f.txt", run), run.rootPath);
    EXPECT_EQ(Value("ルートパス名", run.baseFolder, "f.txt", run), run.rootPath);
    // No short names: the path itself while it exists.
    EXPECT_EQ(Value("MS-DOSファイル名（フルパス）", run.baseFolder, "f.txt", run), t.Path("f.txt"));
    // This name was never created in the tree, and a path that does not exist gives no value.
    EXPECT_EQ(Value("MS-DOSファイル名（フルパス）", run.baseFolder, "gone.txt", run), "");

    RunValues root;
    root.baseFolder = "/";
    ComputePathRunValues(root);
    EXPECT_EQ(root.rootPath, "/");
    // The root keeps its slash; trimmed like other folders it would become empty.
    EXPECT_EQ(root.basePath, "/");
    RunValues relative;
    relative.baseFolder = "docs/";
    ComputePathRunValues(relative);
    EXPECT_EQ(relative.rootPath, "");
    EXPECT_EQ(relative.driveLetter, "");
}

TEST(PathRoutines, SplitAndJoinWithSlashes) {
    EXPECT_EQ(GetFileName("/work/list.ini"), "list.ini");
    EXPECT_EQ(GetFileName("/work/"), "");
    // A text without any slash gives an empty name, not the text itself.
    EXPECT_EQ(GetFileName("list.ini"), "");
    EXPECT_EQ(AddLastBackSlash("/tools"), "/tools/");
    EXPECT_EQ(AddLastBackSlash("/tools/"), "/tools/");
    EXPECT_EQ(AddLastBackSlash(""), "/");
}

}  // namespace
}  // namespace kelvane
