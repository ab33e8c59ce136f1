#include "app/command_line.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "app/startup.h"
#include "core/ascii.h"
#include "heads/head_catalog.h"
#include "heads/name_heads.h"
#include "os/locale_text.h"
#include "settings/setting_file.h"

namespace kelvane {
namespace {

void Warn(AppState& s, const std::string& line) {
    if (s.warn) {
        s.warn(line);
        return;
    }
    std::fputs(os::ToSystemCodePage(line + "\n").c_str(), stderr);
}

// "/e": one of the encoding names; another value changes nothing and makes
// the run end as not done as asked.
void SetListEncodingSwitch(AppState& s, const std::string& value) {
    if (auto encoding = ParseListEncoding(value)) {
        s.options.ListEncoding = *encoding;
        return;
    }
    ++s.switchFailures;
    Warn(s, "kelvane: /encoding: \"" + value +
                "\" is no encoding (system, utf-8, utf-8-bom, cp932, utf-16le-bom); it stays " +
                ListEncodingText(s.options.ListEncoding));
}

// "/c": head names as the Heads key holds them; the "|" after the last name
// may be left out. One unknown name and the heads stay as they were.
void SetHeadsSwitch(AppState& s, const std::string& value) {
    std::vector<std::string> heads;
    if (!value.empty()) heads = SplitHeads(value.back() == '|' ? value : value + '|');
    std::string problem = heads.empty() ? std::string("no head given") : std::string();
    for (const auto& head : heads) {
        if (!problem.empty()) break;
        const auto& catalog = s.headCatalog;
        if (std::find(catalog.begin(), catalog.end(), head) == catalog.end() &&
            !IsLegacyHeadName(head))
            problem = "no head is named \"" + head + "\" (kelvane --heads lists them)";
    }
    if (problem.empty()) {
        s.options.Heads = std::move(heads);
        return;
    }
    ++s.switchFailures;
    Warn(s, "kelvane: /heads: " + problem + "; the heads stay as they were");
}

enum class Takes { Nothing, Value };

struct Switch {
    std::vector<std::string_view> names;
    Takes takes;
    std::function<void(AppState&, UserInterface&, const std::string&)> act;
};

const std::vector<Switch>& Switches() {
    static const std::vector<Switch> table = {
        {{"/a", "/auto"},
         Takes::Nothing,
         [](AppState& s, UserInterface&, const std::string&) { s.AutoMode = true; }},
        {{"/a-", "/auto-"},
         Takes::Nothing,
         [](AppState& s, UserInterface&, const std::string&) { s.AutoMode = false; }},
        {{"/t"},
         Takes::Nothing,
         [](AppState& s, UserInterface&, const std::string&) { s.options.UseTimeSymbol = 1; }},
        {{"/t-"},
         Takes::Nothing,
         [](AppState& s, UserInterface&, const std::string&) { s.options.UseTimeSymbol = 0; }},
        {{"/f", "/folder"},
         Takes::Value,
         [](AppState& s, UserInterface&, const std::string& v) {
             s.options.Folder = ResolveSwitchPath(v, s.exeFolder);
         }},
        {{"/b", "/subfolder"},
         Takes::Nothing,
         [](AppState& s, UserInterface&, const std::string&) { s.options.SubdirChk = 1; }},
        {{"/b-", "/subfolder-"},
         Takes::Nothing,
         [](AppState& s, UserInterface&, const std::string&) { s.options.SubdirChk = 0; }},
        {{"/l", "/list"},
         Takes::Value,
         [](AppState& s, UserInterface&, const std::string& v) {
             s.options.FileName = ResolveSwitchPath(v, s.exeFolder);
         }},
        {{"/w", "/wildcard"},
         Takes::Value,
         [](AppState& s, UserInterface& ui, const std::string& v) {
             s.options.WildCard = v;
             UpdateCaption(s, ui);
         }},
        {{"/d", "/delimiter"},
         Takes::Value,
         [](AppState& s, UserInterface&, const std::string& v) { s.options.Separator = v; }},
        {{"/r", "/attr"},
         Takes::Value,
         [](AppState& s, UserInterface&, const std::string& v) {
             int32_t number = 0;
             const char* end = v.data() + v.size();
             auto [ptr, ec] = std::from_chars(v.data(), end, number);
             // Not a number: the mask stays as it was.
             if (ec == std::errc() && ptr == end && !v.empty())
                 s.options.ExclusionAttributes = number;
         }},
        {{"/s", "/setting"},
         Takes::Value,
         [](AppState& s, UserInterface& ui, const std::string& v) {
             const std::string path = ResolveSwitchPath(v, s.exeFolder);
             if (s.loadSettingFile && s.loadSettingFile(s, path)) {
                 s.CurrentSettingFile = path;
                 UpdateCaption(s, ui);
             } else {
                 ++s.switchFailures;
                 ui.ShowMessage(kSettingFileLoadFailed, kAppTitle, MessageIcon::Error,
                                MessageButtons::Ok);
             }
         }},
        {{"/m", "/make"},
         Takes::Nothing,
         [](AppState& s, UserInterface& ui, const std::string&) { RunMakeListCommand(s, ui); }},
        {{"/o", "/tool"},
         Takes::Value,
         [](AppState& s, UserInterface&, const std::string& v) {
             if (s.runTool) s.runTool(s, v);
         }},
        {{"/ff"},
         Takes::Nothing,
         [](AppState& s, UserInterface&, const std::string&) {
             s.options.KeepListFileName = true;
         }},
        {{"/ff-"},
         Takes::Nothing,
         [](AppState& s, UserInterface&, const std::string&) {
             s.options.KeepListFileName = false;
         }},
        {{"/p", "/append"},
         Takes::Nothing,
         [](AppState& s, UserInterface&, const std::string&) { s.options.Append = true; }},
        {{"/p-", "/append-"},
         Takes::Nothing,
         [](AppState& s, UserInterface&, const std::string&) { s.options.Append = false; }},
        {{"/h"},
         Takes::Nothing,
         [](AppState& s, UserInterface&, const std::string&) { s.options.NotWriteHeader = true; }},
        {{"/h-"},
         Takes::Nothing,
         [](AppState& s, UserInterface&, const std::string&) { s.options.NotWriteHeader = false; }},
        {{"/e", "/encoding"},
         Takes::Value,
         [](AppState& s, UserInterface&, const std::string& v) { SetListEncodingSwitch(s, v); }},
        {{"/c", "/heads"},
         Takes::Value,
         [](AppState& s, UserInterface&, const std::string& v) { SetHeadsSwitch(s, v); }},
    };
    return table;
}

}  // namespace

std::vector<std::string> CommandLineTokens(int argc, const char* const* argv) {
    std::vector<std::string> tokens;
    // The words come in the locale's code page, as file names do.
    for (int i = 1; i < argc && tokens.size() < kMaxTokens; ++i)
        tokens.push_back(os::NameFromSystem(argv[i]));
    return tokens;
}

std::string ResolveSwitchPath(const std::string& value, const std::string& exeFolder) {
    if (value.empty() || value[0] == '/') return value;
    return AddLastBackSlash(exeFolder) + value;
}

void CarryOutTokens(AppState& state, UserInterface& ui, const std::vector<std::string>& tokens) {
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string name = AsciiToLower(tokens[i]);
        for (const auto& sw : Switches()) {
            bool hit = false;
            for (auto n : sw.names) hit = hit || n == name;
            if (!hit) continue;
            if (sw.takes == Takes::Value) {
                if (i + 1 >= tokens.size()) break;  // no value: ignored
                sw.act(state, ui, tokens[++i]);
            } else {
                sw.act(state, ui, std::string());
            }
            ui.OptionsChanged();
            break;
        }
    }
}

}  // namespace kelvane
