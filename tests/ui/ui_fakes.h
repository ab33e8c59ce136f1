#pragma once
// A main-window backend and a UserInterface that keep everything in memory
// and record what they were asked.
#include <functional>
#include <string>
#include <vector>

#include "engine/user_interface.h"
#include "ui/main_window_backend.h"

namespace kelvane::ui::testing {

class FakeBackend : public MainWindowBackend {
public:
    ListOptions options;
    std::vector<ToolEntry> tools;
    bool toolsChanged = false;
    std::string currentSettingFile;
    bool settingsDeleted = false;
    CapabilityFlags flags;
    std::vector<std::string> catalog = BuildHeadCatalog(flags);
    std::string timeSymbolName;
    std::function<bool(const std::string&)> loadSettingFile = [](const std::string&) {
        return false;
    };
    std::vector<std::string> calls;

    ListOptions& Options() override { return options; }
    std::vector<ToolEntry>& Tools() override { return tools; }
    bool& ToolsChanged() override { return toolsChanged; }
    std::string& CurrentSettingFile() override { return currentSettingFile; }
    bool& SettingsDeleted() override { return settingsDeleted; }
    const std::vector<std::string>& HeadCatalog() const override { return catalog; }
    CapabilityFlags Capabilities() const override { return flags; }
    std::string ProgramFolder() const override { return "/tmp"; }

    void MakeListCommand() override { calls.push_back("MakeList"); }
    void OpenListFile() override { calls.push_back("OpenListFile"); }
    void LaunchTool(int n) override { calls.push_back("LaunchTool " + std::to_string(n)); }
    bool LoadSettingFile(const std::string& path) override {
        calls.push_back("LoadSettingFile " + path);
        return loadSettingFile(path);
    }
    bool WriteSettingFile(const std::string& path) override {
        calls.push_back("WriteSettingFile " + path);
        return true;
    }
    bool RemoveStore() override {
        calls.push_back("RemoveStore");
        return true;
    }
    void PromptWildCard() override { calls.push_back("PromptWildCard"); }
    void PromptTime() override { calls.push_back("PromptTime"); }
    void PromptCustomizedSeparater() override { calls.push_back("PromptCustomizedSeparater"); }
    std::string TimeSymbolFileName() override { return timeSymbolName; }
    void UpdateCaption() override { calls.push_back("UpdateCaption"); }
    void Shutdown() override { calls.push_back("Shutdown"); }
};

struct RecordedMessage {
    std::string text, title;
    MessageIcon icon;
    MessageButtons buttons;
};

class RecordingUserInterface : public UserInterface {
public:
    std::vector<RecordedMessage> messages;
    MessageAnswer answer = MessageAnswer::Ok;
    std::string caption;
    int optionsChanged = 0;

    MessageAnswer ShowMessage(const std::string& text, const std::string& title, MessageIcon icon,
                              MessageButtons buttons) override {
        messages.push_back({text, title, icon, buttons});
        return answer;
    }
    std::string InputBox(const std::string&, const std::string&, const std::string&) override {
        return {};
    }
    void OptionsChanged() override { ++optionsChanged; }
    void SetCaption(const std::string& text) override { caption = text; }
};

}  // namespace kelvane::ui::testing
