#include "engine/row_pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <optional>
#include <regex>
#include <sstream>
#include <system_error>
#include <thread>

#include "checksum/checksum_set.h"
#include "engine/failing_allocation.h"
#include "engine/folder_walk.h"
#include "engine/make_list.h"
#include "os/system_error.h"
#include "support/failing_starter.h"
#include "support/recording_user_interface.h"
#include "support/temp_tree.h"

namespace kelvane {
namespace {

namespace fs = std::filesystem;

// Records every call the run makes, in order; cancels at a chosen label.
class Recorder : public UserInterface {
public:
    // The flag is held by reference and belongs to the caller, so it must outlive the recorder;
    // Run declares it first for that reason.
    explicit Recorder(std::atomic<bool>& cancel) : m_cancel(cancel) {}
    MessageAnswer ShowMessage(const std::string& text, const std::string& title, MessageIcon,
                              MessageButtons) override {
        log << "message " << title << ": " << text << "\n";
        return MessageAnswer::Ok;
    }
    std::string InputBox(const std::string&, const std::string&, const std::string&) override {
        return {};
    }
    void OpenProgress() override { log << "open\n"; }
    void SetProgressText(const std::string& t) override { log << "text " << t << "\n"; }
    void SetProgressLabel(const std::string& t) override {
        log << "label " << t << "\n";
        // The label is logged before the flag is set, so the label that triggers the cancel is
        // itself part of the log. An empty cancelAt turns this off, even for an empty label.
        if (!cancelAt.empty() && t == cancelAt) m_cancel = true;
    }
    void SetProgressBar(std::size_t d, std::size_t n) override {
        log << "bar " << d << "/" << n << "\n";
    }
    void CloseProgress() override { log << "close\n"; }
    void ProcessPendingInput() override { log << "input\n"; }
    void EnableMainWindow(bool e) override { log << "enable " << e << "\n"; }

    std::ostringstream log;
    std::string cancelAt;

private:
    std::atomic<bool>& m_cancel;
};

class RowPipelineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_tree = std::make_unique<test::TempTree>();
        s_root = s_tree->Root();
        fs::path tree = s_root / "tree";
        // Folders of many small files (more than a chunk in some), hidden
        // and excluded names, and files large enough to be chunks of their own.
        for (int d = 0; d < 12; ++d) {
            // Each folder has one subfolder, named by the remainder: d5 holds sub2 and d7 holds
            // sub1.
            fs::path dir = tree / ("d" + std::to_string(d)) / ("sub" + std::to_string(d % 3));
            fs::create_directories(dir);
            // Only d5 gets 700 files. Sizes repeat every 97 files, from 0 to 96 bytes, so f0 and
            // f97 are both empty.
            const int files = d == 5 ? 700 : 40;
            for (int f = 0; f < files; ++f)
                std::ofstream(dir / ("f" + std::to_string(f) + ".txt"))
                    << std::string(f % 97, char('a' + d));
            std::ofstream(dir / ".hidden") << "h";
            std::ofstream(dir / "x.skip") << "s";
        }
        // More folders than the workers list ahead of the writer.
        for (int e = 0; e < 90; ++e) {
            fs::create_directories(tree / "many" / ("e" + std::to_string(e)));
            std::ofstream(tree / "many" / ("e" + std::to_string(e)) / "one") << e;
        }
        // The three sizes differ by one byte each: 1572864, 1572865 and 1572866.
        for (int b = 0; b < 3; ++b)
            std::ofstream(tree / ("big" + std::to_string(b) + ".bin"))
                << std::string((std::size_t(3) << 19) + std::size_t(b), char('0' + b));
    }
    static void TearDownTestSuite() { s_tree.reset(); }

    struct Outcome {
        bool completed;
        std::string list;
        std::string log;
    };
    Outcome Run(unsigned workers, const std::string& cancelAt = "") {
        ListOptions options;
        options.Folder = (s_root / "tree").string();
        options.SubdirChk = 1;
        options.FileName = (s_root / ("list" + std::to_string(workers) + ".txt")).string();
        options.WildCard = "*.*|*.skip";
        options.ExclusionAttributes = 2;  // hidden entries are skipped with a check
        options.Heads = {"ファイル名",
                         "ファイル名（相対パス）",
                         "サイズ（バイト）",
                         "ディレクトリの全サイズ（バイト）",
                         "ディレクトリ内の全ファイル数",
                         "CRC32",
                         "MD5"};
        std::atomic<bool> cancel{false};
        Recorder ui(cancel);
        ui.cancelAt = cancelAt;
        RunEnvironment env{ui, cancel, true, {}, workers};
        FolderList folders;
        Outcome out;
        out.completed = MakeListCommand(options, folders, env);
        std::ifstream in(options.FileName, std::ios::binary);
        out.list.assign(std::istreambuf_iterator<char>(in), {});
        out.log = WithoutCountsWhileWaiting(ui.log.str());
        return out;
    }

    // The count shown while the writer waits (one that is no tenth and
    // does not end a folder) depends on how long rows take: dropped.
    static std::string WithoutCountsWhileWaiting(const std::string& log) {
        std::vector<std::string> lines;
        std::istringstream in(log);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        std::string out;
        const std::regex count("label (\\d+)個のファイルを追加");
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::smatch m;
            const bool endsFolder = i + 1 < lines.size() && lines[i + 1].rfind("bar ", 0) == 0;
            if (std::regex_match(lines[i], m, count) && std::stoul(m[1]) % 10 != 0 && !endsFolder)
                continue;
            out += lines[i] + "\n";
        }
        return out;
    }

    static std::unique_ptr<test::TempTree> s_tree;
    static fs::path s_root;
};

std::unique_ptr<test::TempTree> RowPipelineTest::s_tree;
fs::path RowPipelineTest::s_root;

// One worker (everything on the calling thread) is the reference.
TEST_F(RowPipelineTest, ManyWorkersWriteTheSameBytesAndCallsAsOne) {
    Outcome one = Run(1);
    ASSERT_TRUE(one.completed);
    // Guards against two empty or nearly empty lists passing as equal.
    ASSERT_GT(one.list.size(), 1000u);
    for (unsigned workers : {2u, 8u}) {
        Outcome many = Run(workers);
        EXPECT_TRUE(many.completed);
        EXPECT_EQ(many.list, one.list) << workers << " workers";
        EXPECT_EQ(many.log, one.log) << workers << " workers";
    }
}

TEST_F(RowPipelineTest, CancelKeepsEveryRowFinishedBeforeItWhateverTheWorkers) {
    const Outcome complete = Run(1);
    ASSERT_TRUE(complete.completed);
    for (unsigned workers : {1u, 2u, 8u}) {
        SCOPED_TRACE(workers);
        Outcome cancelled = Run(workers, "310個のファイルを追加");
        EXPECT_FALSE(cancelled.completed);
        EXPECT_NE(cancelled.log.find("作業を中止しました。"), std::string::npos);
        // The complete list's first rows, whole, the 310 written before the
        // cancel among them, and the rows finished ahead of the writer (on
        // one thread none is, beyond the piece of work it was in).
        const std::string& list = cancelled.list;
        if (workers == 1) {
            EXPECT_LT(list.size(), complete.list.size());
        }
        EXPECT_EQ(complete.list.compare(0, list.size(), list), 0);
        EXPECT_TRUE(list.ends_with("\r\n"));
        std::size_t rows = 0;
        for (auto at = list.find("\r\n"); at != std::string::npos; at = list.find("\r\n", at + 2))
            ++rows;
        EXPECT_GT(rows, 310u);
    }
}

// The scan lists folders ahead on several threads; the folder list is that
// of the plain walk, one folder at a time, with links in the tree.
TEST_F(RowPipelineTest, SubfolderScanGivesThePlainWalksOrder) {
    fs::path tree = s_root / "tree";
    // The first link leads back to the top of the tree, so following it without a check would
    // never end; the second gives d7 a second path.
    fs::create_directory_symlink(tree, tree / "d3" / "loop");
    fs::create_directory_symlink(tree / "d7", tree / "d1" / "sub1" / "to7");
    FolderList plain, scanned;
    SubfolderWalk walk(tree.string(), plain);
    // The size is read again on each pass because the walk appends to plain while the loop goes
    // through it; the loop ends once the last folder adds nothing.
    for (std::size_t i = 0; i < plain.size(); ++i) ASSERT_TRUE(walk.AddSubfolders(i));
    std::atomic<bool> cancel{false};
    Recorder ui(cancel);
    ASSERT_TRUE(CollectSubfolders(tree.string(), scanned, ui, cancel));
    // Removes the links themselves, not the folders they point to, since the other tests use the
    // same tree.
    fs::remove(tree / "d3" / "loop");
    fs::remove(tree / "d1" / "sub1" / "to7");
    EXPECT_GT(plain.size(), 25u);
    EXPECT_EQ(scanned, plain);
}

using test::FailingAfter;

// Folders of synthetic entries named "<folder>:<i>", one row each.
struct SyntheticRun {
    FolderList folders;
    ChecksumSet checksums;
    RunValues run;
    RowBuilder rows{{"ファイル名"}, RowFormat{",", false}, checksums, run};
    SyntheticRun() {
        for (int k = 0; k < 300; ++k) folders.push_back("/f" + std::to_string(k) + "/");
    }
    static Result<void> List(const std::string& folder, FolderItems& out,
                             const os::FolderPlace& = {}, std::size_t = 0) {
        for (int i = 0; i < 5 + int(folder.size() % 7); ++i) {
            os::DirEntry entry;
            entry.name = folder + ":" + std::to_string(i);
            out.Add(entry, true);
        }
        return {};
    }
    // Every row written, or the error that ended the walk, and the folders done.
    struct Written {
        std::string rows;
        std::optional<Error> error;
        std::size_t folders = 0;
    };
    Written Write(RowPipeline& pipeline) {
        Written out;
        for (; out.folders < folders.size(); ++out.folders) {
            auto visited = pipeline.ForEachItem(out.folders, [&](const std::string* row) {
                if (row) out.rows += *row;
                return true;
            });
            if (!visited) {
                out.error = visited.error();
                break;
            }
        }
        return out;
    }
};

TEST(RowPipeline, RunsWithTheThreadsItCouldStartDownToNone) {
    SyntheticRun one;
    RowPipeline reference(one.folders, SyntheticRun::List, one.rows, false, 1);
    const std::string expected = one.Write(reference).rows;
    ASSERT_FALSE(expected.empty());
    // Eight workers are asked for, but only this many start. With 0 the pipeline must still
    // produce every row without a thread of its own.
    for (unsigned allowed : {0u, 1u, 3u}) {
        SCOPED_TRACE(allowed);
        SyntheticRun r;
        RowPipeline pipeline(r.folders, SyntheticRun::List, r.rows, false, 8,
                             FailingAfter(allowed));
        EXPECT_EQ(pipeline.WorkerCount(), allowed);
        auto written = r.Write(pipeline);
        EXPECT_FALSE(written.error);
        EXPECT_EQ(written.rows, expected);
    }
}

// Rows of tens of kilobytes, 250 MiB of them, some folders of hundreds:
// chunks stop where the rows waiting (or their own) fill their room, and the
// writer computes the rest itself; every row still comes once, whole and in
// order, whatever the workers.
TEST(RowPipeline, LargeRowsPastTheRoomForRowsWaitingComeWholeAndInOrder) {
    const auto nameOf = [](const std::string& folder, int i) {
        std::string name = folder + ":" + std::to_string(i);
        if (i % 4 != 3) name.resize(60000, char('a' + i % 26));
        return name;
    };
    const auto countOf = [](std::size_t k) { return k % 50 == 0 ? 400 : 12; };
    ListFolderFn list = [&](const std::string& folder, FolderItems& out, const os::FolderPlace&,
                            std::size_t k) -> Result<void> {
        for (int i = 0; i < countOf(k); ++i) {
            os::DirEntry entry;
            entry.name = nameOf(folder, i);
            out.Add(entry, true);
        }
        return {};
    };
    for (unsigned workers : {1u, 2u, 8u}) {
        SCOPED_TRACE(workers);
        SyntheticRun r;
        RowPipeline pipeline(r.folders, list, r.rows, false, workers);
        std::size_t rows = 0, wrong = 0, expected = 0;
        for (std::size_t k = 0; k < r.folders.size(); ++k) {
            expected += countOf(k);
            int i = 0;
            auto visited = pipeline.ForEachItem(k, [&](const std::string* row) {
                ++rows;
                wrong += !row || *row != nameOf(r.folders[k], i++) + "\r\n";
                return true;
            });
            ASSERT_TRUE(visited.ok() && visited.value());
            EXPECT_EQ(i, countOf(k));
        }
        EXPECT_EQ(rows, expected);
        EXPECT_EQ(wrong, 0u);
    }
}

TEST(RowPipeline, AFolderThatFailsOrThrowsEndsTheWalkWithItsErrorAfterTheFoldersBefore) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        int number;
    } cases[] = {
        {"error", [] {}, EMFILE},
        {"bad_alloc", [] { throw std::bad_alloc(); }, ENOMEM},
        {"system_error", [] { throw std::system_error(EIO, std::generic_category()); }, EIO},
    };
    for (const auto& c : cases) {
        for (unsigned workers : {1u, 4u}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(workers));
            SyntheticRun r;
            ListFolderFn list = [&](const std::string& folder, FolderItems& out,
                                    const os::FolderPlace&, std::size_t) -> Result<void> {
                if (folder == "/f7/") {
                    c.fail();
                    return os::ErrorFromNumber(EMFILE);
                }
                return SyntheticRun::List(folder, out);
            };
            RowPipeline pipeline(r.folders, list, r.rows, false, workers);
            auto written = r.Write(pipeline);
            ASSERT_TRUE(written.error);
            EXPECT_EQ(written.error->number, c.number);
            EXPECT_EQ(written.folders, 7u);
            EXPECT_NE(written.rows.find("/f6/:0"), std::string::npos);
        }
    }
}

// The row of one entry throws (its full path cannot be allocated): the rows
// before it are written, then the walk ends with the failure, never with the
// row left out and the list reported complete.
TEST(RowPipeline, ARowThatThrowsEndsTheWalkWithItsErrorAfterTheRowsBefore) {
    constexpr std::size_t kLongName = 40003;
    const std::string longName = "/f9/:" + std::string(kLongName, 'x');
    for (unsigned workers : {1u, 4u}) {
        SCOPED_TRACE(workers);
        SyntheticRun r;
        ListFolderFn list = [&](const std::string& folder, FolderItems& out, const os::FolderPlace&,
                                std::size_t) -> Result<void> {
            if (folder != "/f9/") return SyntheticRun::List(folder, out);
            for (const char* name : {"/f9/:0", "/f9/:1", "", "/f9/:3"}) {
                os::DirEntry entry;
                entry.name.reserve(longName.size() + 100);  // no allocation the size of the row's
                entry.name = *name ? name : longName;
                out.Add(entry, true);
            }
            return {};
        };
        // The row's full path: "/f9/" and the name, and the end of the text.
        test::FailingAllocation failing(4 + longName.size() + 1);
        RowPipeline pipeline(r.folders, list, r.rows, false, workers);
        auto written = r.Write(pipeline);
        ASSERT_TRUE(written.error);
        EXPECT_EQ(written.error->number, ENOMEM);
        EXPECT_EQ(written.folders, 9u);
        EXPECT_NE(written.rows.find("/f9/:1\r\n"), std::string::npos);
        EXPECT_EQ(written.rows.find("xxx"), std::string::npos);
        EXPECT_EQ(written.rows.find("/f9/:3"), std::string::npos);
    }
}

TEST(CollectSubfolders, ScansWithTheThreadsItCouldStartDownToNone) {
    test::TempTree t;
    for (int a = 0; a < 5; ++a)
        for (int b = 0; b < 5; ++b) t.Folder("d" + std::to_string(a) + "/e" + std::to_string(b));
    std::atomic<bool> cancel{false};
    FolderList reference;
    test::RecordingUserInterface ui;
    ASSERT_TRUE(CollectSubfolders(t.Root(), reference, ui, cancel, 1));
    for (unsigned allowed : {0u, 2u}) {
        FolderList folders;
        ASSERT_TRUE(CollectSubfolders(t.Root(), folders, ui, cancel, 8, FailingAfter(allowed)));
        EXPECT_EQ(folders, reference) << allowed;
    }
    // The root, 5 folders "d" and 25 folders "e" make 31.
    EXPECT_EQ(reference.size(), 31u);
}

}  // namespace
}  // namespace kelvane
