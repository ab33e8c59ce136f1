// The settings store and setting files under faults: a process killed in the
// middle of saving, and files of junk far larger than anything we write.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "faults/fault_run.h"
#include "settings/setting_file.h"
#include "settings/stored_settings.h"
#include "support/recording_user_interface.h"
#include "support/temp_tree.h"

namespace kelvane {
namespace {

using test::ReadWholeFile;
using test::TempTree;

// Two sets of options whose saved forms differ everywhere and take long
// enough to write that a kill often lands in the middle.
ListOptions Variant(char tag) {
    ListOptions o;
    const std::string t(1, tag);
    o.Heads = {"ファイル名", "CRC32", "パス名" + t};
    o.Folder = "/data/" + t;
    o.FileName = "/out/" + t + ".csv";
    o.WildCard = "*." + t;
    o.Append = tag == 'b';
    for (int i = 0; i < 10; ++i) {
        o.FolderHistory.push_back("/" + t + std::to_string(i) + std::string(200000, tag));
        o.FileNameHistory.push_back("/" + t + std::to_string(i) + ".csv");
    }
    return o;
}

// Runs save(tag) over and over in a child, alternating the two variants,
// kills it with SIGKILL at a random moment, and returns the file it leaves.
template <typename Save>
std::string KillWhileSaving(const std::string& path, Save save, std::mt19937& random) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (int i = 0;; ++i) save(i % 2 ? 'b' : 'a');
    }
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 60000));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return ReadWholeFile(path);
}

// The file's form after saving each variant in turn (the first save creates it).
template <typename Save>
std::pair<std::string, std::string> SavedForms(const std::string& path, Save save) {
    save('a');
    save('b');
    const std::string b = ReadWholeFile(path);
    save('a');
    return {ReadWholeFile(path), b};
}

std::size_t LeftoverFiles(const std::string& folder, const std::string& keep) {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename() != keep) ++n;
    return n;
}

TEST(KilledWhileSaving, TheStoreIsTheOldOrTheNewNeverAMix) {
    TempTree t;
    const std::string path = t.Folder("config") + "/settings.ini";
    auto save = [&](char tag) {
        SettingsStore store(path);
        SaveSettings(store, Variant(tag), {}, SaveSettingsContext{false, false, false, "/x"});
    };
    const auto [a, b] = SavedForms(path, save);
    ASSERT_NE(a, b);
    std::mt19937 random(11);
    for (int i = 0; i < 15; ++i) {
        const std::string left = KillWhileSaving(path, save, random);
        ASSERT_TRUE(left == a || left == b) << "kill " << i << ": " << left.size() << " bytes";
    }
    // A save after the kills still works and reads back whole.
    save('b');
    EXPECT_EQ(ReadWholeFile(path), b);
    EXPECT_LE(LeftoverFiles(t.Path("config"), "settings.ini"), 15u);
}

TEST(KilledWhileSaving, ASettingFileIsTheOldOrTheNewNeverAMix) {
    TempTree t;
    const std::string path = t.Folder("sets") + "/mine.ini";
    auto save = [&](char tag) { WriteSettingFile(path, Variant(tag), WriteMode::Normal); };
    const auto [a, b] = SavedForms(path, save);
    ASSERT_NE(a, b);
    std::mt19937 random(12);
    for (int i = 0; i < 15; ++i) {
        const std::string left = KillWhileSaving(path, save, random);
        ASSERT_TRUE(left == a || left == b) << "kill " << i << ": " << left.size() << " bytes";
    }
}

// Runs body in a child that must finish within the limit; a parser that
// goes quadratic on a big file would never come back.
template <typename Body>
bool FinishesWithin(std::chrono::seconds limit, Body body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        body();
        ::_exit(0);
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

constexpr std::size_t kJunkBytes = 10 << 20;

std::string RandomBytes(std::size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    std::string out(n, '\0');
    for (auto& c : out) c = char(random());
    return out;
}

// Lines made by line(i) until the text reaches kJunkBytes.
template <typename Line>
std::string Lines(Line line) {
    std::string out;
    for (int i = 0; out.size() < kJunkBytes; ++i) out += line(i);
    return out;
}

// One kind of junk, as a store and as a setting file; each its own test, so
// that the slow sanitizer build runs them side by side.
struct Junk {
    const char* name;
    std::string (*store)();
    std::string (*setting)();
};

const std::string kMarker = "[FileType]\r\nFileType=ゾルテム設定ファイル\r\n";

const Junk kJunk[] = {
    {"RandomBytes", [] { return RandomBytes(kJunkBytes, 1); },
     [] { return kMarker + RandomBytes(kJunkBytes, 2); }},
    {"OneLine", [] { return "[Settings]\nFolder=" + std::string(kJunkBytes, 'x'); },
     [] { return kMarker + "[Settings]\r\nFolder=" + std::string(kJunkBytes, 'x'); }},
    {"ManySections",
     [] { return Lines([](int i) { return "[s" + std::to_string(i) + "]\nk=v\n"; }); },
     [] {
         return kMarker + Lines([](int i) { return "[s" + std::to_string(i) + "]\r\nk=v\r\n"; });
     }},
    {"ManyKeys",
     [] { return "[FolderHistory]\n" + Lines([](int i) { return std::to_string(i) + "=/f\n"; }); },
     [] {
         return kMarker + "[FolderHistory]\r\n" +
                Lines([](int i) { return std::to_string(i) + "=/f\r\n"; });
     }},
    {"ManyTools",
     [] {
         return "[Tool]\n" + Lines([](int i) { return "Name" + std::to_string(i + 1) + "=t\n"; });
     },
     [] {
         return kMarker + "[Settings]\r\nHeads=x|\r\n" +
                Lines([](int i) { return "k" + std::to_string(i) + "=v\r\n"; });
     }},
};

void PrintTo(const Junk& junk, std::ostream* out) { *out << junk.name; }

class JunkFiles : public ::testing::TestWithParam<Junk> {};

TEST_P(JunkFiles, TenMegabytesAreReadAsFarAsValidInBoundedTime) {
    TempTree t;
    const std::string store = t.Folder("config") + "/settings.ini";
    const std::string setting = t.Path("junk.ini");
    {
        std::ofstream(store, std::ios::binary | std::ios::trunc) << GetParam().store();
        std::ofstream(setting, std::ios::binary | std::ios::trunc) << GetParam().setting();
    }
    EXPECT_TRUE(FinishesWithin(std::chrono::seconds(300), [&] {
        SettingsStore s(store);
        ListOptions options;
        ToolList tools;
        bool changed = false;
        LoadSettings(s, options, tools, changed);
    })) << "the store";
    EXPECT_TRUE(FinishesWithin(std::chrono::seconds(300), [&] {
        ListOptions options;
        test::RecordingUserInterface ui;
        LoadSettingFile(setting, options, ui);
    })) << "the setting file";
}

INSTANTIATE_TEST_SUITE_P(Kinds, JunkFiles, ::testing::ValuesIn(kJunk),
                         [](const ::testing::TestParamInfo<Junk>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace kelvane

namespace kelvane {
namespace {

// The program itself killed at random moments of a run that saves at its end:
// the store (a normal shutdown) or the current setting file ("/s").
TEST(KilledWhileSaving, TheProgramKilledAtAnyMomentLeavesTheOldOrTheNewFile) {
    TempTree t;
    const std::string home = t.Folder("home");
    const std::string store = t.Folder("home/kelvane") + "/settings.ini";
    const std::string setting = t.Path("mine.ini");
    std::string history;
    for (int i = 0; i < 10; ++i)
        history += std::to_string(i) + "=/" + std::string(200000, 'h') + "\n";
    const std::string oldStore = "[Settings]\nFolder=/old\n\n[FolderHistory]\n" + history;
    std::string oldSetting =
        "[FileType]\r\nFileType=ゾルテム設定ファイル\r\n[Settings]\r\n"
        "Heads=ファイル名|\r\nFolder=/old\r\n[FolderHistory]\r\n";
    for (int i = 0; i < 10; ++i)
        oldSetting += std::to_string(i) + "=/" + std::string(200000, 'h') + "\r\n";
    struct Case {
        const char* what;
        std::string path, old;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"the store", store, oldStore, {"/folder", t.Folder("new")}},
        {"a setting file", setting, oldSetting, {"/s", setting, "/folder", t.Path("new")}},
    };
    std::mt19937 random(13);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(c.path, std::ios::binary | std::ios::trunc) << c.old;
        const auto started = std::chrono::steady_clock::now();
        faults::RunOutcome whole = faults::RunProgram(c.args, home);
        const auto took = std::chrono::steady_clock::now() - started;
        ASSERT_EQ(whole.exitCode, 0) << whole.stdErr;
        const std::string now = ReadWholeFile(c.path);
        ASSERT_NE(now, c.old);
        for (int i = 0; i < 12; ++i) {
            std::ofstream(c.path, std::ios::binary | std::ios::trunc) << c.old;
            const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(took) *
                               int(random() % 100) / 100;
            faults::RunOptions killed;
            killed.killAfter = delay;
            (void)faults::RunProgram(c.args, home, killed);
            const std::string left = ReadWholeFile(c.path);
            ASSERT_TRUE(left == c.old || left == now)
                << "kill " << i << ": " << left.size() << " bytes";
        }
    }
}

}  // namespace
}  // namespace kelvane

namespace kelvane {
namespace {

// Two instances of the program ending at the same moment: the store is the
// whole of one of them.
TEST(TwoInstances, SavingAtOnceLeavesOneWholeStore) {
    TempTree t;
    const std::string home = t.Folder("home");
    const std::string store = t.Folder("home/kelvane") + "/settings.ini";
    std::string history;
    for (int i = 0; i < 10; ++i)
        history += std::to_string(i) + "=/" + std::string(100000, 'h') + "\n";
    const std::string start = "[Settings]\nFolder=/old\n\n[FolderHistory]\n" + history;
    // Each sets every option in which they differ, so that one that starts
    // after the other has saved still saves its own whole set.
    const std::vector<std::string> a{"/folder", t.Folder("a"), "/b-", "/list", t.Path("a.csv")};
    const std::vector<std::string> b{"/folder", t.Folder("b"), "/b", "/list", t.Path("b.csv")};
    auto alone = [&](const std::vector<std::string>& args) {
        std::ofstream(store, std::ios::binary | std::ios::trunc) << start;
        EXPECT_EQ(faults::RunProgram(args, home).exitCode, 0);
        return ReadWholeFile(store);
    };
    const std::string byA = alone(a), byB = alone(b);
    ASSERT_NE(byA, byB);
    for (int i = 0; i < 10; ++i) {
        std::ofstream(store, std::ios::binary | std::ios::trunc) << start;
        std::thread other([&] { faults::RunProgram(b, home); });
        faults::RunProgram(a, home);
        other.join();
        const std::string left = ReadWholeFile(store);
        ASSERT_TRUE(left == byA || left == byB) << "round " << i << ": " << left.size() << " bytes";
    }
}

}  // namespace
}  // namespace kelvane

namespace kelvane {
namespace {

// A disk that is full when the settings are saved: the save fails, and the
// file keeps what it held.
TEST(DiskFullOnSave, TheStoreAndASettingFileKeepTheirOldContent) {
    TempTree t;
    const std::string disk = t.Folder("disk");
    if (!faults::MountSmallFileSystem(disk, 64 * 1024)) GTEST_SKIP() << "cannot mount a tmpfs";
    const std::string store = disk + "/settings.ini";
    const std::string setting = disk + "/mine.ini";
    ListOptions small;
    small.Folder = "/small";
    ASSERT_TRUE(WriteSettingFile(setting, small, WriteMode::Normal));
    {
        SettingsStore s(store);
        ASSERT_TRUE(SaveSettings(s, small, {}, SaveSettingsContext{false, false, false, "/x"}));
    }
    const std::string oldStore = ReadWholeFile(store), oldSetting = ReadWholeFile(setting);

    const ListOptions big = Variant('a');  // 2 MB of history: more than the disk holds
    SettingsStore s(store);
    EXPECT_FALSE(SaveSettings(s, big, {}, SaveSettingsContext{false, false, false, "/x"}));
    EXPECT_FALSE(WriteSettingFile(setting, big, WriteMode::Normal));
    EXPECT_EQ(ReadWholeFile(store), oldStore);
    EXPECT_EQ(ReadWholeFile(setting), oldSetting);
    EXPECT_EQ(LeftoverFiles(disk, "settings.ini"), 1u);  // only the setting file
    ::umount2(disk.c_str(), MNT_DETACH);
}

}  // namespace
}  // namespace kelvane
