#include "engine/unread_entries.h"

namespace kelvane {
namespace {

std::string_view WhatOf(UnreadKind kind, const Error& error) {
    switch (kind) {
        case UnreadKind::Folder:
            // Gone or replaced since the scan found it.
            return error.Is(SystemCause::NotFound) || error.Is(SystemCause::Gone)
                       ? "folder skipped, it changed during the run"
                       : "folder not read";
        case UnreadKind::Entry:
            return "entry not queried";
        case UnreadKind::File:
            return "file not read, its checksum fields are empty";
    }
    return {};
}

std::string OneLine(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return out;
}

}  // namespace

void UnreadEntries::Add(UnreadKind kind, std::string_view path, const Error& error) {
    std::string line = "'" + OneLine(path) + "': ";
    line += WhatOf(kind, error);
    line += ": " + OneLine(error.description);
    const std::lock_guard<std::mutex> hold(m_mutex);
    ++m_count;
    if (m_named.size() == kNamedLines && !(path < std::string_view(m_named.rbegin()->first)))
        return;
    m_named.emplace(std::string(path), std::move(line));
    if (m_named.size() > kNamedLines) m_named.erase(std::prev(m_named.end()));
}

std::size_t UnreadEntries::Count() const {
    const std::lock_guard<std::mutex> hold(m_mutex);
    return m_count;
}

std::vector<std::string> UnreadEntries::Lines() const {
    const std::lock_guard<std::mutex> hold(m_mutex);
    std::vector<std::string> lines;
    if (m_count == 0) return lines;
    for (const auto& [path, line] : m_named) lines.push_back("kelvane: " + line);
    std::string count = "kelvane: " + std::to_string(m_count) +
                        (m_count == 1 ? " entry" : " entries") + " could not be read";
    if (m_count > m_named.size())
        count += " (the first " + std::to_string(m_named.size()) + " by path are named)";
    lines.push_back(count + "; the list holds the rest (exit status 3)");
    return lines;
}

}  // namespace kelvane
