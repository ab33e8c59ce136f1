/*
 * Lets window code run against plain public fields that a test sets beforehand and inspects
 * afterwards. Options, tools and the changed mark are handed out by reference, so whatever the
 * caller edits lands directly in those fields. Commands append their name, plus any argument after
 * a space, to one shared list, which keeps their relative order checkable. Getters leave no entry
 * there.
 */
#pragma once
// A main-window backend that keeps everything in memory and records what it
// was asked (the UserInterface to go with it is test::RecordingUserInterface).
#include <functional>
#include <string>
#include <vector>

#include "ui/main_window_backend.h"

namespace kelvane::ui::testing {

class FakeBackend : public MainWindowBackend {
public:
    ListOptions options;
    std::vector<ToolEntry> tools;
    bool toolsChanged = false;
    std::string currentSettingFile;
    bool deleteSettings = true;  // what the delete command ends with
    CapabilityFlags flags;
    // Built once from the default flags, so flags must stay declared above it. Changing flags
    // later does not rebuild the catalog; a test that needs both must set both.
    std::vector<std::string> catalog = BuildHeadCatalog(flags);
    std::string timeSymbolName;
    std::string webPage;
    // Refuses every path by default. A replacement must be callable, since it is invoked without
    // an empty check, unlike makeList.
    std::function<bool(const std::string&)> importSettingFile = [](const std::string&) {
        return false;
    };
    std::function<void()> makeList;  // what the make-list command does besides being recorded
    std::vector<std::string> calls;
    bool cancelRequested = false;

    ListOptions& Options() override { return options; }
    std::vector<ToolEntry>& Tools() override { return tools; }
    bool& ToolsChanged() override { return toolsChanged; }
    std::string CurrentSettingFile() const override { return currentSettingFile; }
    const std::vector<std::string>& HeadCatalog() const override { return catalog; }
    CapabilityFlags Capabilities() const override { return flags; }
    std::string ProgramFolder() const override { return "/tmp"; }
    std::string WebPage() const override { return webPage; }

    void MakeListCommand() override {
        calls.push_back("MakeList");
        // Runs after the call is recorded, so entries added by the hook follow "MakeList".
        if (makeList) makeList();
    }
    void RequestCancel() override {
        calls.push_back("RequestCancel");
        // Stays true until a test clears it.
        cancelRequested = true;
    }
    void OpenListFile() override { calls.push_back("OpenListFile"); }
    // LaunchTool(2) records "LaunchTool 2"; the index is not checked against tools.
    void LaunchTool(int n) override { calls.push_back("LaunchTool " + std::to_string(n)); }
    bool ImportSettingFile(const std::string& path) override {
        calls.push_back("ImportSettingFile " + path);
        // A refused import is still recorded but leaves the current setting file unchanged.
        if (!importSettingFile(path)) return false;
        currentSettingFile = path;
        return true;
    }
    bool ExportSettingFile(const std::string& path) override {
        calls.push_back("ExportSettingFile " + path);
        currentSettingFile = path;
        return true;
    }
    bool DeleteSettings() override {
        calls.push_back("DeleteSettings");
        return deleteSettings;
    }
    void PromptWildCard() override { calls.push_back("PromptWildCard"); }
    void PromptTime() override { calls.push_back("PromptTime"); }
    void PromptCustomizedSeparater() override { calls.push_back("PromptCustomizedSeparater"); }
    std::string TimeSymbolFileName() override { return timeSymbolName; }
    void UpdateCaption() override { calls.push_back("UpdateCaption"); }
    void Shutdown() override { calls.push_back("Shutdown"); }
};

}  // namespace kelvane::ui::testing
