/*
 * Turns the wildcard and time settings into forms that can be tested per entry, and runs the
 * prompts that fill those settings. SplitWildCard lower-cases the exclusion half because
 * IsExcluded lower-cases only the name. PrepareFileTimeFilter parses the date once, and
 * PassesFileTime then only compares numbers. The prompts write into ListOptions, so a filter
 * prepared earlier does not see a new answer.
 */
#include "engine/file_filters.h"

#include "os/locale_text.h"
#include "os/time_zone.h"
#include "text/date_text.h"
#include "text/glob.h"
#include "text/utf8_text.h"

namespace kelvane {
namespace {

// Empty pieces between separators are kept: "a;;b" gives "a", "" and "b", and a final ";" adds an
// empty last piece.
std::vector<std::string> SplitPieces(std::string_view text) {
    std::vector<std::string> out;
    if (text.empty()) return out;
    std::size_t start = 0;
    while (true) {
        const auto semi = text.find(';', start);
        out.emplace_back(
            text.substr(start, semi == std::string_view::npos ? text.npos : semi - start));
        if (semi == std::string_view::npos) break;
        start = semi + 1;
    }
    return out;
}

}  // namespace

// "*.txt;*.c|A*" gives include "*.txt" and "*.c" and exclusion "a*". Include patterns keep their
// case, and a second "|" stays part of the exclusion text.
WildCardPatterns SplitWildCard(const std::string& wildCard) {
    WildCardPatterns out;
    const auto bar = wildCard.find('|');
    if (bar == std::string::npos) {
        out.include = SplitPieces(wildCard);
        return out;
    }
    out.include = SplitPieces(std::string_view(wildCard).substr(0, bar));
    out.exclusion = SplitPieces(os::ToLowerText(std::string_view(wildCard).substr(bar + 1)));
    return out;
}

// Both sides become UTF-32 so that "?" takes a whole code point, not one byte of it. A pattern
// that Like rejects gives false.
bool LikeMatch(std::string_view pattern, std::string_view text) {
    const auto like = text::GlobPattern::Like(text::Utf8ToUtf32(pattern));
    return like && like->Matches(text::Utf8ToUtf32(text));
}

bool IsExcluded(const std::vector<std::string>& exclusion, std::string_view name) {
    if (exclusion.empty()) return false;
    const std::string lower = os::ToLowerText(name);
    // An empty piece, as from "a;;b", excludes nothing.
    for (const auto& pattern : exclusion)
        if (!pattern.empty() && LikeMatch(pattern, lower)) return true;
    return false;
}

// With Enable off or a Time that does not parse, the filter stays inactive and PassesFileTime lets
// every entry through.
FileTimeFilter PrepareFileTimeFilter(const ListOptions& options) {
    FileTimeFilter f;
    if (!options.Enable) return f;
    auto local = text::ParseDate(options.Time);
    if (!local) return f;
    f.active = true;
    // The reference is a whole second, so a fraction in the parsed date cannot shift the
    // comparison.
    local->milliseconds = 0;
    uint64_t reference = 0;
    f.reference = os::LocalSystemTimeToFileTime(*local, reference) ? reference : 0;
    // A Kind or Way that equals none of the known values leaves None in place.
    if (options.Kind == kKindCreation)
        f.stamp = FileTimeStamp::Creation;
    else if (options.Kind == kKindLastWrite)
        f.stamp = FileTimeStamp::LastWrite;
    else if (options.Kind == kKindLastAccess)
        f.stamp = FileTimeStamp::LastAccess;
    if (options.Way == kWayAfter)
        f.way = FileTimeWay::AtOrAfter;
    else if (options.Way == kWayBefore)
        f.way = FileTimeWay::AtOrBefore;
    return f;
}

// Both comparisons include the reference itself. Without a known stamp, 0 is compared; without a
// known way, the entry passes.
bool PassesFileTime(const FileTimeFilter& filter, const os::DirEntry& entry) {
    if (!filter.active) return true;
    uint64_t stamp = 0;
    switch (filter.stamp) {
        case FileTimeStamp::Creation:
            stamp = entry.creationTime;
            break;
        case FileTimeStamp::LastWrite:
            stamp = entry.lastWriteTime;
            break;
        case FileTimeStamp::LastAccess:
            stamp = entry.lastAccessTime;
            break;
        case FileTimeStamp::None:
            break;
    }
    switch (filter.way) {
        case FileTimeWay::AtOrAfter:
            return stamp >= filter.reference;
        case FileTimeWay::AtOrBefore:
            return stamp <= filter.reference;
        case FileTimeWay::None:
            return true;
    }
    return true;
}

// "*.c|" becomes "*.c", and "|*.bak" becomes "*.*|*.bak", so the exclusion still has names to work
// on.
std::string NormaliseWildCard(const std::string& answer) {
    if (answer.empty()) return "*.*";
    if (answer.back() == '|') return answer.substr(0, answer.size() - 1);
    if (answer.front() == '|') return "*.*" + answer;
    return answer;
}

void SetWildCardPrompt(ListOptions& options, UserInterface& ui) {
    const std::string prompt =
        "リストに出力するファイル名をワイルドカード文字(*,?)を使って設定してください。\r\n"
        "複数の設定をセミコロン(;)で区切って指定できます。\r\n"
        "（空白にすると、'*.*'を指定したことになります。）\r\n\r\n"
        "また除外したいファイル名は'|'の後ろに記述してください。\r\n\r\n"
        "注意：「ｷｬﾝｾﾙ」を選択すると、'*.*'を指定したことになります。";
    // The current WildCard is offered as the default answer.
    options.WildCard = NormaliseWildCard(ui.InputBox(prompt, "検索ﾌｧｲﾙ名の設定", options.WildCard));
}

// On success Time holds the date rewritten by GeneralDateText, not the typed text; on failure it
// keeps its old value.
bool SetTimePrompt(ListOptions& options, UserInterface& ui) {
    const std::string prompt =
        "日時を入力して下さい。\r\n\r\n"
        "例えば、「1999年2月15日16時0分30秒」に設定したいときは、1999/2/15 16:0:30\r\n"
        "の様に記入して下さい。";
    const std::string answer = ui.InputBox(prompt, "日時の記入", options.Time);
    if (auto t = text::ParseDate(answer)) {
        options.Time = text::GeneralDateText(*t);
        return true;
    }
    ui.ShowMessage("日時として認識できません。", kAppTitle, MessageIcon::Error, MessageButtons::Ok);
    return false;
}

}  // namespace kelvane
