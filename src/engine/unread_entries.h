#pragma once
// What a run could not read: each entry named with its reason, for stderr
// (as find and du name what they could not read), and counted, for the
// exit status and the completion message. The list's rows stay as they are.
#include <cstddef>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/result.h"
#include "engine/user_interface.h"

namespace kelvane {

enum class UnreadKind {
    Folder,  // a folder that could not be opened or read, or that changed under the walk
    Entry,   // an entry whose metadata the system would not give (a folder without search
             // permission)
    File,    // a file that could not be read for its checksums (their fields are empty)
};

// Safe to add to from several threads at once.
class UnreadEntries {
public:
    // The lines that name entries, at most; the count line follows them.
    static constexpr std::size_t kNamedLines = 100;

    // path: UTF-8, a folder's ending in "/"; error: why (its description).
    void Add(UnreadKind kind, std::string_view path, const Error& error);
    std::size_t Count() const;
    // One line per entry ("kelvane: '<path>': <what>: <reason>"), in path
    // order, at most kNamedLines, then one line with the count; none when
    // nothing was left unread. Without line ends; control characters of a
    // name are shown as "?", so that each entry stays one line.
    std::vector<std::string> Lines(MessageLanguage language = MessageLanguage::English) const;

private:
    mutable std::mutex m_mutex;
    // The first kNamedLines lines in path order: a run that cannot read a
    // million entries keeps a hundred.
    // Each: its path, what it was (WhatOf), the reason.
    std::set<std::tuple<std::string, int, std::string>> m_named;
    std::size_t m_count = 0;
};

}  // namespace kelvane
