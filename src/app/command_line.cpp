/*
 * Turns argument tokens into changes of AppState and answers questions about the command line.
 * WalkTokens decides in one place what each token is, by the table in Switches(); the inquiry, the
 * warnings, the refusal and CarryOutTokens all go through it, so they agree on which tokens are
 * values. The checks read the tokens alone and leave the state as it is, while CarryOutTokens
 * calls the switch actions from left to right, so a later switch wins over an earlier one on the
 * same option. The encoding, heads and setting switches report a bad value and count it in
 * state.switchFailures.
 */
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
#include "text/path_syntax.h"

namespace kelvane {
namespace {

// "/e": one of the encoding names; another value changes nothing and makes
// the run end as not done as asked.
void SetListEncodingSwitch(AppState& s, const std::string& value) {
    if (auto encoding = ParseListEncoding(value)) {
        s.options.ListEncoding = *encoding;
        return;
    }
    ++s.switchFailures;
    const std::string names = " (system, utf-8, utf-8-bom, cp932, utf-16le-bom)";
    // The option is untouched on this path, so the name read here is the encoding still in force.
    const std::string kept = ListEncodingText(s.options.ListEncoding);
    Warn(s,
         "kelvane: /encoding: \"" + value + "\"" +
             InLanguage(s.language, " is no encoding" + names + "; it stays " + kept,
                        " は文字コードの名前ではありません" + names + "。" + kept + " のままです"));
}

// "/c": head names as the Heads key holds them, or their short ASCII names
// (kept as the Japanese names); the "|" after the last name may be left out.
// One unknown name and the heads stay as they were.
void SetHeadsSwitch(AppState& s, const std::string& value) {
    std::vector<std::string> heads;
    // SplitHeads is handed a list in which the last name ends with "|" too. The empty test comes
    // first, since back() may not be called on an empty string.
    if (!value.empty()) heads = SplitHeads(value.back() == '|' ? value : value + '|');
    // A non-empty problem is the failure flag from here on: it stops the loop below and keeps the
    // new heads from being stored.
    std::string problem =
        heads.empty() ? InLanguage(s.language, "no head given", "項目がありません") : std::string();
    const auto offered = [&](const std::string& head) {
        const auto& catalog = s.headCatalog;
        return std::find(catalog.begin(), catalog.end(), head) != catalog.end();
    };
    for (auto& head : heads) {
        if (!problem.empty()) break;
        // A legacy name is accepted even when the catalog does not offer it, and stays as typed.
        // Only a name that is neither is looked up as a short ASCII name.
        if (offered(head) || IsLegacyHeadName(head)) continue;
        // The name found for a short name must be in this catalog too; otherwise the typed name is
        // reported as unknown.
        if (const auto named = HeadOfAsciiName(head); named && offered(std::string(*named)))
            head = *named;
        else
            problem = InLanguage(
                s.language, "no head is named \"" + head + "\" (kelvane --heads lists them)",
                "\"" + head + "\" という項目はありません (kelvane --heads で一覧)");
    }
    if (problem.empty()) {
        s.options.Heads = std::move(heads);
        return;
    }
    ++s.switchFailures;
    Warn(s, "kelvane: /heads: " + problem +
                InLanguage(s.language, "; the heads stay as they were", "。項目は変わりません"));
}

// Path: a value that names a path; an empty one names none and is ignored.
enum class Takes { Nothing, Value, Path };

// One row of the switch table; its names share one action. The action gets the next token as its
// string when takes is Value or Path, and an empty string when it is Nothing. Names must be in
// lower case, because FindSwitch lowers the token but not the name.
struct Switch {
    std::vector<std::string_view> names;
    Takes takes;
    std::function<void(AppState&, UserInterface&, const std::string&)> act;
};

// Built at the first call and kept until the program ends, so the pointers FindSwitch hands out
// stay valid. An on/off pair is two rows: the "-" is part of the name and not a suffix that is
// parsed, so "/m-" is no switch.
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
         Takes::Path,
         [](AppState& s, UserInterface&, const std::string& v) {
             // A relative value is taken from s.currentFolder, the same base the list and setting
             // switches use.
             s.options.Folder = ResolveSwitchPath(v, s.currentFolder);
         }},
        {{"/b", "/subfolder"},
         Takes::Nothing,
         [](AppState& s, UserInterface&, const std::string&) { s.options.SubdirChk = 1; }},
        {{"/b-", "/subfolder-"},
         Takes::Nothing,
         [](AppState& s, UserInterface&, const std::string&) { s.options.SubdirChk = 0; }},
        {{"/l", "/list"},
         Takes::Path,
         [](AppState& s, UserInterface&, const std::string& v) {
             s.options.FileName = ResolveSwitchPath(v, s.currentFolder);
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
             // The whole value must be a decimal int32_t: "12x" stops at "x" with ptr short of
             // end, "0x10" stops after the "0", and "2147483648" gives an out-of-range error. A
             // minus sign is read, a plus sign is not.
             int32_t number = 0;
             const char* end = v.data() + v.size();
             auto [ptr, ec] = std::from_chars(v.data(), end, number);
             // Not a number: the mask stays as it was.
             if (ec == std::errc() && ptr == end && !v.empty())
                 s.options.ExclusionAttributes = number;
         }},
        {{"/s", "/setting"},
         Takes::Path,
         [](AppState& s, UserInterface& ui, const std::string& v) {
             const std::string path = ResolveSwitchPath(v, s.currentFolder);
             // An unset hook counts as a failed load. The path is remembered only after a load
             // that worked, because ShutDown in lifecycle.cpp writes the options back to
             // CurrentSettingFile; after a failed one the earlier path stays.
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
             // Without a hook the switch does nothing. The hook that InstallHooks sets counts its
             // own failures, so none are counted here.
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
        {{"/k"},
         Takes::Nothing,
         [](AppState& s, UserInterface&, const std::string&) {
             s.options.RememberChecksums = true;
         }},
        {{"/k-"},
         Takes::Nothing,
         [](AppState& s, UserInterface&, const std::string&) {
             s.options.RememberChecksums = false;
         }},
        {{"/e", "/encoding"},
         Takes::Value,
         [](AppState& s, UserInterface&, const std::string& v) { SetListEncodingSwitch(s, v); }},
        {{"/c", "/heads"},
         Takes::Value,
         [](AppState& s, UserInterface&, const std::string& v) { SetHeadsSwitch(s, v); }},
    };
    return table;
}

// Compares whole names with ASCII case ignored, so "/FOLDER" matches and "/folderr" does not. The
// pointer goes into the static table and is not the caller's to free; nullptr means that the token
// is no switch.
const Switch* FindSwitch(std::string_view token) {
    const std::string name = AsciiToLower(token);
    for (const auto& sw : Switches())
        for (auto n : sw.names)
            if (n == name) return &sw;
    return nullptr;
}

// WalkTokens asks here only after FindSwitch has found nothing, so "/h" is the header switch while
// "-h" asks for the usage.
Inquiry InquiryOf(std::string_view token) {
    const std::string name = AsciiToLower(token);
    if (name == "--help" || name == "-h" || name == "/?") return Inquiry::Help;
    if (name == "--version") return Inquiry::Version;
    if (name == "--heads") return Inquiry::Heads;
    if (name == "--forget-checksums") return Inquiry::ForgetChecksums;
    return Inquiry::None;
}

// These names repeat those of the "/a" row in Switches(). A new name for that switch has to be
// added here too, or the checks for an unattended run would not notice it.
bool IsAutoSwitch(std::string_view token) {
    const std::string name = AsciiToLower(token);
    return name == "/a" || name == "/auto";
}

// What one token is, read in its place: a switch (with its value), a value
// taken by the switch before it, an inquiry, or something ignored.
enum class TokenRole { Switch, Value, Inquiry, NotASwitch, MissingValue, EmptyPath };

// Calls visit with each token's index, role and table row (nullptr for a token that is no switch);
// the empty value of a path switch gets no call of its own. The token after a value switch is
// taken whatever it looks like: "/w" and "/auto" give Switch at 0 and Value at 1, so no auto
// switch is seen. The walk has no early stop, so a visitor that is finished has to ignore the
// remaining calls.
template <typename Visit>
void WalkTokens(const std::vector<std::string>& tokens, Visit visit) {
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (const Switch* sw = FindSwitch(tokens[i])) {
            if (sw->takes == Takes::Nothing) {
                visit(i, TokenRole::Switch, sw);
            } else if (i + 1 < tokens.size() && sw->takes == Takes::Path && tokens[i + 1].empty()) {
                visit(i, TokenRole::EmptyPath, sw);
                // Steps over the empty value, which would otherwise be walked as a token of its
                // own and reported as no switch.
                ++i;
            } else if (i + 1 >= tokens.size()) {
                visit(i, TokenRole::MissingValue, sw);
            } else {
                visit(i, TokenRole::Switch, sw);
                // The increment keeps the loop from looking the value up as a switch.
                visit(++i, TokenRole::Value, sw);
            }
        } else {
            visit(
                i,
                InquiryOf(tokens[i]) == Inquiry::None ? TokenRole::NotASwitch : TokenRole::Inquiry,
                nullptr);
        }
    }
}

// A token as a warning shows it: in double quotes, so that an empty or a
// blank token is seen.
std::string Shown(const std::string& token) { return "\"" + token + "\""; }

}  // namespace

// The hook gets the line without a line end; one is added for stderr only.
void Warn(const AppState& state, const std::string& line) {
    if (state.warn) {
        state.warn(line);
        return;
    }
    os::WriteText(stderr, line + "\n");
}

// Starts at 1 because argv[0] is the program's name. Words beyond kMaxTokens are kept in cut for
// the warnings and for AutoWasCut.
CommandLine ReadCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    for (int i = 1; i < argc; ++i)
        // The words come in the locale's code page, as file names do.
        (line.tokens.size() < kMaxTokens ? line.tokens : line.cut)
            .push_back(os::NameFromSystem(argv[i]));
    return line;
}

Inquiry FindInquiry(const std::vector<std::string>& tokens) {
    Inquiry found = Inquiry::None;
    WalkTokens(tokens, [&](std::size_t i, TokenRole role, const Switch*) {
        // The test on found keeps the first inquiry: "--version --help" gives Version. In "/w
        // --help" the second token is a value, so no inquiry is found.
        if (role == TokenRole::Inquiry && found == Inquiry::None) found = InquiryOf(tokens[i]);
    });
    return found;
}

std::string VersionText() { return std::string("kelvane ") + KELVANE_VERSION; }

// Complete switches, their values and inquiries give no line. The cut arguments are not walked, so
// each gets its line whatever it is, even a known switch. When the command line is refused, one
// more line at the end says that the run did nothing.
std::vector<std::string> IgnoredTokenWarnings(const CommandLine& commandLine,
                                              MessageLanguage language) {
    std::vector<std::string> lines;
    const auto warning = [&](const std::string& token, const char* english, const char* japanese) {
        lines.push_back(InLanguage(language, "kelvane: warning: " + Shown(token) + english,
                                   "kelvane: 警告: " + Shown(token) + japanese));
    };
    WalkTokens(commandLine.tokens, [&](std::size_t i, TokenRole role, const Switch*) {
        const std::string& token = commandLine.tokens[i];
        if (role == TokenRole::NotASwitch)
            warning(token, " is no switch; ignored", " はスイッチではないので無視します");
        else if (role == TokenRole::MissingValue)
            warning(token, " needs a value after it; ignored", " の後に値がないので無視します");
        else if (role == TokenRole::EmptyPath)
            warning(token, " has an empty value; the setting stays as it was",
                    " の値が空なので、設定は変わりません");
    });
    for (const auto& token : commandLine.cut)
        warning(token, " comes after the tenth argument; ignored",
                " は 11 個目以降の引数なので無視します");
    // The cut "/auto" is tested first because RefusesCommandLine is true for it as well. The
    // second branch is then left with mistyped switches alone, so named is not empty there.
    if (AutoWasCut(commandLine)) {
        lines.push_back(InLanguage(
            language,
            "kelvane: /auto was ignored with the arguments after the tenth, so this run did "
            "nothing (exit status 2); put the options into a setting file (/s)",
            "kelvane: /auto は 11 "
            "個目以降の引数にあったので無視しました。この実行は何もしていません"
            "（終了コード 2）。オプションは設定ファイル（/s）に入れてください"));
    } else if (RefusesCommandLine(commandLine)) {
        std::string named;
        for (const auto& token : MistypedSwitches(commandLine))
            named += (named.empty() ? "" : ", ") + Shown(token);
        // A mistyped switch holds only letters, digits and "-" after its first character, so a
        // comma can come only from the joining and means at least two names.
        const bool one = named.find(',') == named.npos;
        lines.push_back(InLanguage(
            language,
            "kelvane: " + named + (one ? " is no switch" : " are no switches") +
                ", so this unattended run did nothing: no list, no tool, no setting stored (exit "
                "status 2)",
            "kelvane: " + named +
                " はスイッチではないので、この自動モードの実行は何もしていません"
                "（リストもツールも設定の保存もなし、終了コード 2）"));
    }
    return lines;
}

// A cut argument is judged by its name alone; no walk tells here whether a switch before it would
// have taken it as a value.
bool AutoWasCut(const CommandLine& commandLine) {
    for (const auto& token : commandLine.cut)
        if (IsAutoSwitch(token)) return true;
    return false;
}

// Only tokens in the NotASwitch role are tested, so the "-x" in "/w -x" is a value and not
// reported. A lone "/" or "-" is too short to count.
std::vector<std::string> MistypedSwitches(const CommandLine& commandLine) {
    const auto looksLikeSwitch = [](std::string_view token) {
        if (token.size() < 2 || (token[0] != '/' && token[0] != '-')) return false;
        // The explicit ranges do not depend on the locale and leave out the non-ASCII bytes of
        // UTF-8 text. A second "/" fails the test, which keeps "/home/x" out.
        return std::all_of(token.begin() + 1, token.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '-';
        });
    };
    std::vector<std::string> mistyped;
    WalkTokens(commandLine.tokens, [&](std::size_t i, TokenRole role, const Switch*) {
        if (role == TokenRole::NotASwitch && looksLikeSwitch(commandLine.tokens[i]))
            mistyped.push_back(commandLine.tokens[i]);
    });
    return mistyped;
}

// A mistyped switch alone does not refuse the command line: "/folderr" does so only together with
// "/auto".
bool RefusesCommandLine(const CommandLine& commandLine) {
    return AutoWasCut(commandLine) ||
           (AsksForUnattendedRun(commandLine) && !MistypedSwitches(commandLine).empty());
}

// A later "/a-" does not take the request back, since asked is only ever set to true.
bool AsksForUnattendedRun(const CommandLine& commandLine) {
    if (AutoWasCut(commandLine)) return true;
    bool asked = false;
    WalkTokens(commandLine.tokens, [&](std::size_t i, TokenRole role, const Switch*) {
        if (role == TokenRole::Switch && IsAutoSwitch(commandLine.tokens[i])) asked = true;
    });
    return asked;
}

std::string ResolveSwitchPath(const std::string& value, const std::string& currentFolder) {
    // "\data" and "C:data" keep their own drive's meaning: Windows resolves them.
    if (value.empty() || text::PathRootLength(value) > 0 || currentFolder.empty()) return value;
    std::string_view rest = value;
    // Each pass takes off one leading "./", so "././data" becomes "data"; "../data" stays as it
    // is, since its second character is no separator.
    while (rest.size() >= 2 && rest[0] == '.' && text::IsPathSeparator(rest[1]))
        rest.remove_prefix(2);  // "./data" is "data"
    // A lone "." names the current folder itself, so nothing is appended to it.
    if (rest == ".") rest = {};
    std::string joined = AddLastBackSlash(currentFolder);
    joined += rest;
    return joined;
}

void CarryOutTokens(AppState& state, UserInterface& ui, const std::vector<std::string>& tokens) {
    WalkTokens(tokens, [&](std::size_t i, TokenRole role, const Switch* sw) {
        // QuitRequested is read anew at each token, so once it is set the tokens to the right are
        // not carried out.
        if (role != TokenRole::Switch || state.QuitRequested) return;
        if (sw->takes != Takes::Nothing) {
            // tokens[i + 1] exists here: WalkTokens gives a value switch the Switch role only when
            // a token follows it.
            sw->act(state, ui, tokens[i + 1]);
        } else {
            sw->act(state, ui, std::string());
        }
        // Told after each switch and not once at the end, so the interface has heard of a change
        // before a later "/m" makes its list.
        ui.OptionsChanged();
    });
}

}  // namespace kelvane
