// What start-up and shutdown pay for the settings: one locked read of the
// store, one atomic (flushed) write of it, and the same for a setting file.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "engine/user_interface.h"
#include "settings/setting_file.h"
#include "settings/stored_settings.h"

namespace {

// Times saving and loading of the settings, once through the settings store and once through a
// separate setting file. Each benchmark works in a temporary folder of its own, which Folder
// deletes when the function ends. FullOptions and Tools supply the data; the loading benchmarks
// write it once before their timed loop, so that there is something to read. SilentUi stands in
// where loading needs a user interface, and answers at once without showing anything.
class SilentUi : public kelvane::UserInterface {
public:
    kelvane::MessageAnswer ShowMessage(const std::string&, const std::string&, kelvane::MessageIcon,
                                       kelvane::MessageButtons) override {
        return kelvane::MessageAnswer::Ok;
    }
    std::string InputBox(const std::string&, const std::string&, const std::string&) override {
        return "";
    }
};

struct Folder {
    std::string path;
    Folder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kelvane-bench-XXXXXX").string();
        // mkdtemp replaces the six X characters in place with a unique ending, so it needs the
        // writable local string. The folder exists from here on.
        path = mkdtemp(pattern.data());
    }
    ~Folder() { std::filesystem::remove_all(path); }
};

// Fills both histories with ten entries, numbered 0 to 9; fields not set here keep their defaults.
kelvane::ListOptions FullOptions() {
    kelvane::ListOptions o;
    o.Folder = "/data/archive";
    o.FileName = "/out/list.csv";
    for (int i = 0; i < 10; ++i) {
        o.FolderHistory.push_back("/data/folder" + std::to_string(i));
        o.FileNameHistory.push_back("/out/list" + std::to_string(i) + ".csv");
    }
    return o;
}

kelvane::ToolList Tools() {
    kelvane::ToolList t;
    for (int i = 0; i < 5; ++i)
        t.push_back({"tool" + std::to_string(i), "/usr/bin/x", "%1", "%p", "open"});
    return t;
}

void BM_SaveSettings(benchmark::State& state) {
    Folder dir;
    kelvane::SettingsStore store(dir.path + "/kelvane/settings.ini");
    // Options and tools are built outside the loop, so only the save is timed, and each pass
    // writes the same values.
    const auto options = FullOptions();
    const auto tools = Tools();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            kelvane::SaveSettings(store, options, tools, {false, false, true, "/x"}));
}
BENCHMARK(BM_SaveSettings)->Unit(benchmark::kMicrosecond);

void BM_LoadSettings(benchmark::State& state) {
    Folder dir;
    kelvane::SettingsStore store(dir.path + "/kelvane/settings.ini");
    // This one save is not timed; it gives the loads below a filled store.
    kelvane::SaveSettings(store, FullOptions(), Tools(), {false, false, true, "/x"});
    // These live across all passes, so from the second pass on a load starts with variables that
    // an earlier one has already been given.
    kelvane::ListOptions options;
    kelvane::ToolList tools;
    bool changed = false;
    for (auto _ : state) kelvane::LoadSettings(store, options, tools, changed);
}
BENCHMARK(BM_LoadSettings)->Unit(benchmark::kMicrosecond);

void BM_WriteSettingFile(benchmark::State& state) {
    Folder dir;
    const auto options = FullOptions();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            kelvane::WriteSettingFile(dir.path + "/s.ini", options, kelvane::WriteMode::Normal));
}
BENCHMARK(BM_WriteSettingFile)->Unit(benchmark::kMicrosecond);

void BM_LoadSettingFile(benchmark::State& state) {
    Folder dir;
    // Written once, outside the timing, so the loop measures reading alone.
    kelvane::WriteSettingFile(dir.path + "/s.ini", FullOptions(), kelvane::WriteMode::Normal);
    SilentUi ui;
    kelvane::ListOptions options;
    for (auto _ : state)
        benchmark::DoNotOptimize(kelvane::LoadSettingFile(dir.path + "/s.ini", options, ui));
}
BENCHMARK(BM_LoadSettingFile)->Unit(benchmark::kMicrosecond);

}  // namespace

// Supplies main, which runs the benchmarks that the BENCHMARK lines registered during static
// initialisation.
BENCHMARK_MAIN();
