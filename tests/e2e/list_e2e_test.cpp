// The real program on trees built here; whole list files compared byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/run_binary.h"
#include "support/temp_tree.h"

namespace kelvane {
namespace {

using test::ReadWholeFile;
using test::RunKelvane;
using test::RunResult;
using test::TempTree;

using test::kTokyoUtf8Env;
constexpr int64_t kWrite = 1077000000;  // 2004-02-17 15:40:00 in Tokyo
constexpr const char* kWriteText = "2004/2/17 15:40:00";
const std::string kDefaultHeader =
    "\"ファイル名\",\"パス名\",\"サイズ（バイト）\",\"更新日時\"\r\n";

// A tree under "in" whose files all carry the same write time, and a list
// file under "out".
struct Tree {
    TempTree t;
    std::string in, list;
    Tree() {
        in = t.Folder("in");
        t.Folder("out");
        list = t.Path("out/list.csv");
    }
    void File(const std::string& rel, const std::string& bytes = {}) {
        t.File("in/" + rel, bytes);
        t.SetTimes("in/" + rel, kWrite, kWrite);
    }
    RunResult Run(std::vector<std::string> extra) {
        std::vector<std::string> args = {"/folder", in, "/list", list};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunKelvane(args, kTokyoUtf8Env);
    }
    std::string Row(const std::string& name, const std::string& folder, int size) const {
        return "\"" + name + "\",\"" + folder + "\",\"" + std::to_string(size) + "\",\"" +
               kWriteText + "\"\r\n";
    }
    std::string List() const { return ReadWholeFile(list); }
};

TEST(EndToEnd, DefaultHeadsAndQuoting) {
    Tree tr;
    tr.File("a.txt", std::string(120, 'x'));
    tr.File("a,b.txt", "1");
    tr.File("say \"hi\".txt", "12");
    tr.File("two\nlines", "");
    tr.File("crlf\r\nname", "");
    tr.File("bad\xFF\xFE.bin", "abc");
    tr.t.Folder("in/sub");  // folders are not listed by default
    RunResult r = tr.Run({"/auto"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.stdErr, "");
    EXPECT_EQ(tr.List(),
              kDefaultHeader + tr.Row("a,b.txt", tr.in, 1) + tr.Row("a.txt", tr.in, 120) +
                  tr.Row("bad\xFF\xFE.bin", tr.in, 3) + tr.Row("crlf  name", tr.in, 0) +
                  tr.Row("say \"\"hi\"\".txt", tr.in, 2) + tr.Row("two\nlines", tr.in, 0));
}

TEST(EndToEnd, MultiCharacterSeparatorWithEscapesAndNoHeader) {
    Tree tr;
    tr.File("a.txt", "abc");
    tr.File("p | q", "");
    RunResult r = tr.Run({"/d", "\\s|\\t\\\\", "/h", "/auto"});
    EXPECT_EQ(r.exitCode, 0);
    const std::string sep = " |\t\\";
    auto row = [&](const std::string& name, int size) {
        return "\"" + name + "\"" + sep + "\"" + tr.in + "\"" + sep + "\"" + std::to_string(size) +
               "\"" + sep + "\"" + kWriteText + "\"\r\n";
    };
    EXPECT_EQ(tr.List(), row("a.txt", 3) + row("p | q", 0));
}

TEST(EndToEnd, IncludeAndExclusionPatterns) {
    Tree tr;
    for (const char* n : {"file1.txt", "filex.txt", "File#.txt", "backup.TXT", "a.log", "b.log",
                          "notes.md", "z.log", "README"})
        tr.File(n);
    // Exclusions: a digit after "file", any name with "backup", logs starting a to b.
    RunResult r = tr.Run({"/w", "*.txt;*.log|file#.txt;*BACKUP*;[a-b]*.log", "/auto"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(tr.List(), kDefaultHeader + tr.Row("File#.txt", tr.in, 0) +
                             tr.Row("filex.txt", tr.in, 0) + tr.Row("z.log", tr.in, 0));

    // "*.*" takes names without a dot too; "#" is an ordinary character on the include side.
    r = tr.Run({"/w", "file#.*;READ*.*", "/auto"});
    EXPECT_EQ(tr.List(),
              kDefaultHeader + tr.Row("File#.txt", tr.in, 0) + tr.Row("README", tr.in, 0));
}

TEST(EndToEnd, AttributeMasks) {
    Tree tr;
    tr.File("f.txt");
    tr.File(".hidden");
    tr.t.Folder("in/dir");
    tr.t.SetTimes("in/dir", kWrite, kWrite);
    const std::string dirRow = tr.Row("dir", tr.in, 0);

    EXPECT_EQ(tr.Run({"/r", "16", "/h", "/auto"}).exitCode, 0);  // files only
    EXPECT_EQ(tr.List(), tr.Row(".hidden", tr.in, 0) + tr.Row("f.txt", tr.in, 0));
    tr.Run({"/r", "36", "/h", "/auto"});  // archive and system masked: folders only
    EXPECT_EQ(tr.List(), dirRow);
    tr.Run({"/r", "18", "/h", "/auto"});  // neither folders nor hidden entries
    EXPECT_EQ(tr.List(), tr.Row("f.txt", tr.in, 0));
    tr.Run({"/r", "0", "/h", "/auto"});  // everything
    EXPECT_EQ(tr.List(), tr.Row(".hidden", tr.in, 0) + dirRow + tr.Row("f.txt", tr.in, 0));
}

TEST(EndToEnd, SubfoldersInLevelOrder) {
    Tree tr;
    tr.File("top.txt");
    tr.File("B/b.txt");
    tr.File("a/a.txt");
    tr.File("a/deep/d.txt");
    tr.File("a/c/c.txt");
    RunResult r = tr.Run({"/subfolder", "/h", "/auto"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(tr.List(), tr.Row("top.txt", tr.in, 0) + tr.Row("a.txt", tr.in + "/a", 0) +
                             tr.Row("b.txt", tr.in + "/B", 0) + tr.Row("c.txt", tr.in + "/a/c", 0) +
                             tr.Row("d.txt", tr.in + "/a/deep", 0));
}

TEST(EndToEnd, AListInsideTheListedFolderListsItself) {
    Tree tr;
    tr.File("a.txt", "1");
    tr.File("list.csv", "an older list, emptied before the walk");
    RunResult r =
        RunKelvane({"/folder", tr.in, "/list", tr.in + "/list.csv", "/auto"}, kTokyoUtf8Env);
    EXPECT_EQ(r.exitCode, 0);
    const std::string list = ReadWholeFile(tr.in + "/list.csv");
    EXPECT_EQ(list.substr(0, kDefaultHeader.size() + tr.Row("a.txt", tr.in, 1).size()),
              kDefaultHeader + tr.Row("a.txt", tr.in, 1));
    EXPECT_NE(list.find("\"list.csv\",\"" + tr.in + "\",\"0\","), std::string::npos);
}

TEST(EndToEnd, AppendTwiceWritesTwoHeaders) {
    Tree tr;
    tr.File("a.txt", "1");
    ASSERT_EQ(tr.Run({"/append", "/auto"}).exitCode, 0);
    ASSERT_EQ(tr.Run({"/p", "/auto"}).exitCode, 0);
    const std::string once = kDefaultHeader + tr.Row("a.txt", tr.in, 1);
    EXPECT_EQ(tr.List(), once + once);
    // Without append the list is replaced, and /auto asks nothing.
    ASSERT_EQ(tr.Run({"/auto"}).exitCode, 0);
    EXPECT_EQ(tr.List(), once);
}

TEST(EndToEnd, MakeAndAutoWriteTwiceAndAnExistingListWithoutAutoIsKept) {
    Tree tr;
    tr.File("a.txt", "1");
    const std::string once = kDefaultHeader + tr.Row("a.txt", tr.in, 1);
    ASSERT_EQ(tr.Run({"/p", "/make", "/auto"}).exitCode, 0);
    EXPECT_EQ(tr.List(), once + once);
    // Without a terminal the overwrite question is answered Cancel, and says so.
    RunResult r = tr.Run({"/p-", "/m"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.stdErr, "ゾルテム: '" + tr.list +
                            "'\nこのファイルはすでに存在しています。\n上書きしてよろしいですか？\n"
                            "kelvane: no terminal to answer on; taken as no\n");
    EXPECT_EQ(tr.List(), once + once);
}

std::string TodayInTokyo() {
    std::time_t now = std::time(nullptr) + 9 * 3600;
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y%m%d", &tm);
    return buf;
}

TEST(EndToEnd, DateTimeFileName) {
    Tree tr;
    tr.File("a.txt", "1");
    const std::string before = TodayInTokyo();
    RunResult r = RunKelvane(
        {"/folder", tr.in, "/t", "/list", tr.t.Path("out/\"list_\"yyyymmdd\".csv\""), "/auto"},
        kTokyoUtf8Env);
    const std::string after = TodayInTokyo();
    EXPECT_EQ(r.exitCode, 0) << r.stdErr;
    std::string content = ReadWholeFile(tr.t.Path("out/list_" + before + ".csv"));
    if (content.empty()) content = ReadWholeFile(tr.t.Path("out/list_" + after + ".csv"));
    EXPECT_EQ(content, kDefaultHeader + tr.Row("a.txt", tr.in, 1));
}

TEST(EndToEnd, AnEleventhTokenIsIgnored) {
    Tree tr;
    tr.File("a.txt");
    RunResult r = RunKelvane(
        {"/b", "/p", "/h", "/t", "/w", "*.txt", "/folder", tr.in, "/list", tr.list, "/auto"},
        kTokyoUtf8Env);
    // Nothing ran, and the job says so: a cut /auto is no success.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.stdErr,
              "kelvane: warning: \"/auto\" comes after the tenth argument; ignored\n"
              "kelvane: /auto was ignored with the arguments after the tenth, so this run did "
              "nothing (exit status 2); put the options into a setting file (/s)\n");
    EXPECT_FALSE(std::ifstream(tr.list).good());
}

// A cron line with a typo lists nothing, not the stored folder, and leaves
// the settings as they were (here: none at all).
TEST(EndToEnd, AMistypedSwitchWithAutoDoesNothing) {
    Tree tr;
    tr.File("a.txt");
    const std::string config = tr.t.Folder("config");
    std::vector<std::string> env = kTokyoUtf8Env;
    env.push_back("XDG_CONFIG_HOME=" + config);
    RunResult r = RunKelvane({"/folderr", tr.in, "/list", tr.list, "/auto"}, env);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.stdErr,
              "kelvane: warning: \"/folderr\" is no switch; ignored\n"
              "kelvane: warning: \"" +
                  tr.in +
                  "\" is no switch; ignored\n"
                  "kelvane: \"/folderr\" is no switch, so this unattended run did nothing: no "
                  "list, no tool, no setting stored (exit status 2)\n");
    EXPECT_FALSE(std::ifstream(tr.list).good());
    EXPECT_FALSE(std::filesystem::exists(config + "/kelvane"));
    // Without /auto it is a warning, and the run does what it was asked.
    r = RunKelvane({"/folderr", "/folder", tr.in, "/list", tr.list, "/m"}, env);
    EXPECT_EQ(r.exitCode, 0) << r.stdErr;
    EXPECT_EQ(
        r.stdErr,
        "kelvane: warning: \"/folderr\" is no switch; ignored\nゾルテム: 正常に終了しました。\n");
    EXPECT_TRUE(std::ifstream(tr.list).good());
}

TEST(EndToEnd, BadInputsGetTheirMessageAndExitStatusOne) {
    Tree tr;
    tr.File("a.txt");
    struct Case {
        std::vector<std::string> args;
        std::string stdErr;
    } cases[] = {
        // The console names the folder no box shows.
        {{"/folder", tr.t.Path("missing"), "/list", tr.list, "/auto"},
         "ゾルテム: '" + tr.t.Path("missing") + "'\n存在するフォルダ名を入力して下さい。\n"},
        {{"/folder", tr.in, "/auto"}, "ゾルテム: リストを出力するファイル名を指定してください。\n"},
        {{"/folder", tr.in, "/list", "/dev/full", "/auto"},
         "Error-Kelvane: Error28\n/dev/full: No space left on device\nゾルテム: "
         "作業は正常に終了しませんでした。\n"},
        {{"/folder", tr.in, "/list", tr.t.Path("nofolder/list.csv"), "/auto"},
         "Error-Kelvane: Error2\n" + tr.t.Path("nofolder/list.csv") +
             ": No such file or directory\nゾルテム: "
             "作業は正常に終了しませんでした。\n"},
    };
    for (const auto& c : cases) {
        RunResult r = RunKelvane(c.args, kTokyoUtf8Env);
        EXPECT_EQ(r.exitCode, 1) << c.stdErr;
        EXPECT_EQ(r.stdErr, c.stdErr);
    }
    EXPECT_FALSE(std::ifstream(tr.list).good());
}

TEST(EndToEnd, AFifoIsWrittenOnlyWhenSomeoneReadsIt) {
    Tree tr;
    tr.File("a.txt", "1");
    ASSERT_EQ(mkfifo(tr.list.c_str(), 0644), 0);
    // Nobody reads: the open fails at once instead of waiting for ever.
    RunResult r = RunKelvane({"/folder", tr.in, "/list", tr.list, "/auto"}, kTokyoUtf8Env);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.stdErr, "Error-Kelvane: Error6\n" + tr.list +
                            ": no process reads from this pipe\nゾルテム: "
                            "作業は正常に終了しませんでした。\n");
    // A reader is there: the list goes through the pipe.
    const int reader = open(tr.list.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    r = RunKelvane({"/folder", tr.in, "/list", tr.list, "/auto"}, kTokyoUtf8Env);
    EXPECT_EQ(r.exitCode, 0) << r.stdErr;
    std::string listed(4096, '\0');
    const ssize_t n = read(reader, listed.data(), listed.size());
    close(reader);
    listed.resize(n > 0 ? std::size_t(n) : 0);
    EXPECT_EQ(listed, kDefaultHeader + tr.Row("a.txt", tr.in, 1));
}

// Whether process pid holds the advisory lock of a whole file on the file
// with that inode (/proc/locks: "1: FLOCK  ADVISORY  WRITE pid maj:min:inode ...").
bool HoldsFileLock(int pid, ino_t inode) {
    std::istringstream locks(ReadWholeFile("/proc/locks"));
    const std::string owner = " " + std::to_string(pid) + " ";
    const std::string node = ":" + std::to_string(inode) + " ";
    for (std::string line; std::getline(locks, line);)
        if (line.find("FLOCK") != line.npos && line.find(owner) != line.npos &&
            line.find(node) != line.npos)
            return true;
    return false;
}

TEST(EndToEnd, AListThatAnotherRunIsWritingIsRefusedAtOnce) {
    Tree tr;
    tr.File("a.txt", "1");
    // A sparse file whose MD2 takes seconds: run A writes the list meanwhile.
    const std::string big = tr.t.File("in/big.bin");
    ASSERT_EQ(truncate(big.c_str(), off_t(64) << 20), 0);
    const std::vector<std::string> args = {"/folder", tr.in, "/list",
                                           tr.list,   "/c",  "ファイル名|サイズ（バイト）|MD2"};
    const std::string inUse =
        "ゾルテム: '" + tr.list +
        "'\nこのファイルは別の実行がリストを書き込んでいる最中なので、"
        "リストを出力できません。\nゾルテム: 作業は正常に終了しませんでした。\n";
    std::vector<RunResult> others;
    bool seen = false;
    std::vector<std::string> argsA = args;
    argsA.push_back("/auto");
    RunResult a = RunKelvane(argsA, kTokyoUtf8Env, {}, [&](int pid) {
        for (int i = 0; i < 20000 && !seen; ++i) {
            struct stat st {};
            seen = stat(tr.list.c_str(), &st) == 0 && HoldsFileLock(pid, st.st_ino);
            if (!seen) usleep(1000);
        }
        if (!seen) return;
        // Replacing and appending alike: nothing waits, nothing is written.
        for (const char* mode : {"/p-", "/p"}) {
            std::vector<std::string> argsB = args;
            argsB.insert(argsB.end(), {mode, "/auto"});
            others.push_back(RunKelvane(argsB, kTokyoUtf8Env));
        }
    });
    ASSERT_TRUE(seen) << "run A never held its list";
    for (const RunResult& b : others) {
        EXPECT_EQ(b.exitCode, 1);
        EXPECT_EQ(b.stdErr, inUse);
    }
    // Run A is unharmed: its header and its two rows, and nothing else.
    EXPECT_EQ(a.exitCode, 0) << a.stdErr;
    const std::string listed = tr.List();
    const std::string header = "\"ファイル名\",\"サイズ（バイト）\",\"MD2\"\r\n";
    const std::string rowA = "\"a.txt\",\"1\",\"";
    const std::string rowBig = "\"big.bin\",\"67108864\",\"";
    const std::size_t rowLength = 32 + 3;  // the digest, its closing quote and CR LF
    ASSERT_EQ(listed.size(), header.size() + rowA.size() + rowBig.size() + 2 * rowLength) << listed;
    EXPECT_EQ(listed.substr(0, header.size() + rowA.size()), header + rowA);
    EXPECT_EQ(listed.substr(header.size() + rowA.size() + rowLength, rowBig.size()), rowBig);
}

// Whether process pid, stopped, holds a folder below `below` open and not
// `listFile`: it is in the subfolder scan then. Each thread's descriptors are
// looked at (a worker may have a table of its own).
bool InSubfolderScan(int pid, const std::string& below, const std::string& listFile) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    bool folder = false, list = false;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
        std::error_code fdError;
        for (const auto& fd : std::filesystem::directory_iterator(task.path() / "fd", fdError)) {
            const std::string target = std::filesystem::read_symlink(fd.path(), fdError).string();
            // The scan's workers hold the walk's top open while they walk.
            folder |= target == below || target.rfind(below + "/", 0) == 0;
            list |= target == listFile;
        }
    }
    return folder && !list;
}

char ProcessState(int pid) {
    const std::string stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
    const auto paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() ? stat[paren + 2] : '?';
}

TEST(EndToEnd, AnInterruptDuringTheSubfolderScanEndsItAsACancelledRun) {
    Tree tr;
    // Enough folders for the scan to be caught at work.
    for (int a = 0; a < 20; ++a)
        for (int b = 0; b < 20; ++b)
            for (int c = 0; c < 20; ++c)
                tr.t.Folder("in/" + std::to_string(a) + "/" + std::to_string(b) + "/" +
                            std::to_string(c));
    tr.t.File("out/list.csv", "old");
    bool caught = false;
    RunResult r = RunKelvane(
        {"/folder", tr.in, "/list", tr.list, "/subfolder", "/auto"}, kTokyoUtf8Env, {},
        [&](int pid) {
            // Stopped, the program is looked at; it is
            // interrupted once it is seen scanning.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!caught && std::chrono::steady_clock::now() < deadline) {
                if (kill(pid, SIGSTOP) != 0) break;
                while (ProcessState(pid) != 'T' && std::chrono::steady_clock::now() < deadline)
                    usleep(100);
                caught = InSubfolderScan(pid, tr.in, tr.list);
                if (caught) kill(pid, SIGINT);
                kill(pid, SIGCONT);
                if (!caught) usleep(500);
            }
        });
    ASSERT_TRUE(caught) << "the scan was never seen";
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.stdErr,
              "ゾルテム: 作業を中止しました。\nゾルテム: 作業は正常に終了しませんでした。\n");
    EXPECT_EQ(tr.List(), "old");  // nothing written
}

TEST(EndToEnd, AnInterruptDuringALargeFileStopsItsReadAndWritesNoCutRow) {
    Tree tr;
    tr.File("a.txt", "1");
    // A sparse file whose MD2 alone would take minutes.
    const std::string big = tr.t.File("in/big.bin");
    ASSERT_EQ(truncate(big.c_str(), off_t(2) << 30), 0);
    const std::string ini = tr.t.File(
        "heads.ini",
        "[FileType]\r\nFileType=ゾルテム設定ファイル\r\n[Settings]\r\nHeads=ファイル名|MD2|\r\n");
    const auto started = std::chrono::steady_clock::now();
    RunResult r = RunKelvane({"/s", ini, "/folder", tr.in, "/list", tr.list, "/auto"},
                             kTokyoUtf8Env, {}, [&](int pid) {
                                 usleep(1'500'000);  // well inside the big file
                                 kill(pid, SIGTERM);
                             });
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.stdErr, "確認: 作業を中止しました。\nゾルテム: 作業は正常に終了しませんでした。\n");
    const std::string listed = ReadWholeFile(tr.list);
    EXPECT_EQ(listed.find("big.bin"), std::string::npos) << listed;  // no row with a cut checksum
    EXPECT_EQ(listed.rfind("\"ファイル名\",\"MD2\"\r\n", 0), 0u) << listed;
}

TEST(EndToEnd, RelativeValuesAreTakenFromTheCurrentFolder) {
    Tree tr;
    tr.File("a.txt", "1");
    // The same tree, named from the current folder, through ".." too.
    RunResult r = RunKelvane({"/folder", "../in", "/list", "list.csv", "/auto"}, kTokyoUtf8Env,
                             tr.t.Path("out"));
    EXPECT_EQ(r.exitCode, 0) << r.stdErr;
    EXPECT_EQ(tr.List(), kDefaultHeader + tr.Row("a.txt", tr.t.Path("out/../in"), 1));
}

TEST(EndToEnd, UnderAShiftJisLocaleNamesAreReadAndWrittenInItsCodePage) {
    // Only where the Japanese Shift_JIS locale has been generated.
    const bool available = std::setlocale(LC_CTYPE, "ja_JP.sjis") != nullptr;
    std::setlocale(LC_CTYPE, "C");
    if (!available) GTEST_SKIP() << "no ja_JP.sjis locale";
    const std::vector<std::string> sjis = {"TZ=Asia/Tokyo", "LC_ALL=ja_JP.sjis"};
    Tree tr;
    // Names as a program in that locale makes them: 表 is 95 5C and 能 94 5C
    // in code page 932, their second byte a "\"; the folder is 日本.
    tr.File("\x95\x5C.txt", "1");
    tr.File("\x93\xFA\x96\x7B/\x94\x5C.txt", "22");
    // Bytes that are no text of it stay as they are: a stray byte, and 한
    // in UTF-8 (whose first two bytes spell a character that code page 932
    // holds twice, so it would not come back byte for byte).
    tr.File("raw\x80\xFF.bin", "333");
    tr.File("utf8\xED\x95\x9C.txt", "4444");
    // A setting file in UTF-8, which its mark says whatever the locale.
    const std::string ini = tr.t.File("heads.ini",
                                      "\xEF\xBB\xBF[FileType]\r\nFileType=ゾルテム設定ファイル\r\n"
                                      "[Settings]\r\nHeads=ファイル名|パス名|MD5|\r\n");
    RunResult r = RunKelvane(
        {"/s", ini, "/folder", tr.in, "/subfolder", "/list", tr.list, "/h-", "/auto"}, sjis);
    EXPECT_EQ(r.exitCode, 0) << r.stdErr;
    // The header in code page 932: "ファイル名","パス名","MD5".
    const std::string header =
        "\"\x83\x74\x83\x40\x83\x43\x83\x8B\x96\xBC\",\"\x83\x70\x83\x58\x96\xBC\",\"MD5\"\r\n";
    auto row = [](const std::string& name, const std::string& folder, const char* md5) {
        return "\"" + name + "\",\"" + folder + "\",\"" + md5 + "\"\r\n";
    };
    const std::string& in = tr.in;
    EXPECT_EQ(tr.List(), header + row("raw\x80\xFF.bin", in, "310dcbbf4cce62f762a2aaa148d556bd") +
                             row("utf8\xED\x95\x9C.txt", in, "dbc4d84bfcfe2284ba11beffb853a8c4") +
                             row("\x95\x5C.txt", in, "c4ca4238a0b923820dcc509a6f75849b") +
                             row("\x94\x5C.txt", in + "/\x93\xFA\x96\x7B",
                                 "b6d767d2f8ed5d21a44b0e5886680cb9"));
    // Messages on stderr are in the same code page ("ゾルテム: ..." in CP932).
    r = RunKelvane({"/folder", tr.t.Path("missing"), "/list", tr.list, "/auto"}, sjis);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.stdErr.substr(0, 10), "\x83\x5D\x83\x8B\x83\x65\x83\x80: ");
}

TEST(EndToEnd, UnderAShiftJisLocaleALinkWithSuchANameGivesItsTarget) {
    const bool available = std::setlocale(LC_CTYPE, "ja_JP.sjis") != nullptr;
    std::setlocale(LC_CTYPE, "C");
    if (!available) GTEST_SKIP() << "no ja_JP.sjis locale";
    Tree tr;
    // 表.lnk -> 日本/能.txt, every name in code page 932.
    tr.File("\x93\xFA\x96\x7B/\x94\x5C.txt", "22");
    ASSERT_EQ(::symlink("\x93\xFA\x96\x7B/\x94\x5C.txt", (tr.in + "/\x95\x5C.lnk").c_str()), 0);
    const std::string ini =
        tr.t.File("heads.ini",
                  "\xEF\xBB\xBF[FileType]\r\nFileType=ゾルテム設定ファイル\r\n"
                  "[Settings]\r\nHeads=ファイル名|ショートカットのリンク先|\r\n");
    RunResult r = RunKelvane({"/s", ini, "/folder", tr.in, "/list", tr.list, "/h", "/auto"},
                             {"TZ=Asia/Tokyo", "LC_ALL=ja_JP.sjis"});
    EXPECT_EQ(r.exitCode, 0) << r.stdErr;
    EXPECT_NE(tr.List().find("\"\x95\x5C.lnk\",\"\x93\xFA\x96\x7B/\x94\x5C.txt\"\r\n"),
              std::string::npos)
        << tr.List();
}

}  // namespace
}  // namespace kelvane
