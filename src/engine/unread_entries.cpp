/*
 * Collects what a run could not read and turns it into message lines. Add counts each failure but
 * keeps only the kNamedLines lowest paths, so memory stays bounded however many fail. Lines then
 * gives one line per kept path, in path order, and a closing line with the full count. One mutex
 * guards the count and the kept entries together.
 */
#include "engine/unread_entries.h"

namespace kelvane {
namespace {

// What was not read, as each language says it.
constexpr const char* kWhat[][2] = {
    {"folder skipped, it changed during the run", "実行中に変わったので飛ばしたフォルダ"},
    {"folder not read", "読めなかったフォルダ"},
    {"entry not queried", "情報を得られなかった項目"},
    {"file not read, its checksum fields are empty",
     "読めなかったファイル（チェックサムの欄は空）"},
};

int WhatOf(UnreadKind kind, const Error& error) {
    switch (kind) {
        case UnreadKind::Folder:
            // Gone or replaced since the scan found it.
            return error.Is(SystemCause::NotFound) || error.Is(SystemCause::Gone) ? 0 : 1;
        case UnreadKind::Entry:
            return 2;
        case UnreadKind::File:
            return 3;
    }
    // Reached only by a kind outside the cases above; it reads as a folder not read.
    return 1;
}

std::string OneLine(std::string_view text) {
    std::string out(text);
    // Compared as unsigned, since the bytes of UTF-8 text from 0x80 up could be negative as char
    // and would turn into "?"; "a\nb" becomes "a?b".
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return out;
}

}  // namespace

void UnreadEntries::Add(UnreadKind kind, std::string_view path, const Error& error) {
    const std::lock_guard<std::mutex> hold(m_mutex);
    ++m_count;
    // Once full, a path not below the highest kept one is counted but not named, and no strings
    // are built for it.
    if (m_named.size() == kNamedLines && !(path < std::string_view(std::get<0>(*m_named.rbegin()))))
        return;
    // The path is kept as it came, so that the order is that of the real paths; Lines cleans it
    // when printing.
    m_named.emplace(std::string(path), WhatOf(kind, error), OneLine(error.description));
    if (m_named.size() > kNamedLines) m_named.erase(std::prev(m_named.end()));
}

std::size_t UnreadEntries::Count() const {
    const std::lock_guard<std::mutex> hold(m_mutex);
    return m_count;
}

std::vector<std::string> UnreadEntries::Lines(MessageLanguage language) const {
    const std::lock_guard<std::mutex> hold(m_mutex);
    std::vector<std::string> lines;
    if (m_count == 0) return lines;
    const bool japanese = language == MessageLanguage::Japanese;
    for (const auto& [path, what, reason] : m_named)
        lines.push_back("kelvane: '" + OneLine(path) + "': " + kWhat[what][japanese] + ": " +
                        reason);
    const std::string n = std::to_string(m_count), named = std::to_string(m_named.size());
    // False once a counted failure has no line of its own; the closing line then says how many are
    // named.
    const bool all = m_count == m_named.size();
    lines.push_back(
        InLanguage(language,
                   "kelvane: " + n + (m_count == 1 ? " entry" : " entries") + " could not be read" +
                       (all ? "" : " (the first " + named + " by path are named)") +
                       "; the list holds the rest (exit status 3)",
                   "kelvane: 読み込めなかった項目が " + n + " 個あります" +
                       (all ? "" : "（パスの順に最初の " + named + " 個を示しました）") +
                       "。リストにはそれ以外が入っています（終了コード 3）"));
    return lines;
}

}  // namespace kelvane
