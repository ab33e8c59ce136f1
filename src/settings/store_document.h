#pragma once
// The text form of the settings store: UTF-8, one "[section]" line per
// section, one "key=value" line per key, sections and keys in the order in
// which they were first created. A plain value is stored as it is; a value
// that would not survive a text line unchanged (line breaks, NUL, blanks at
// either end, a leading double quote) is stored between double quotes with
// backslash escapes (\\ \" \n \r \t \0), so every value comes back exactly.
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kelvane {

using StoreValues = std::vector<std::pair<std::string, std::string>>;

class StoreDocument {
public:
    // Reads as much as is valid: parsing stops at a NUL byte (binary junk),
    // lines that are neither a section nor a key are skipped, a quoted value
    // that is cut short drops its key. Never fails.
    static StoreDocument Parse(std::string_view text);
    std::string Format() const;

    // Names are matched regardless of ASCII letter case, as the registry does.
    const std::string* Find(std::string_view section, std::string_view key) const;
    StoreValues Section(std::string_view section) const;
    // False (and nothing changes) for a name the text form cannot hold: empty,
    // with a line break, NUL, "=" or "]", or beginning with "[", ";", "#", a
    // blank or a double quote.
    bool Set(std::string_view section, std::string_view key, std::string_view value);
    bool Erase(std::string_view section, std::string_view key);
    bool EraseSection(std::string_view section);
    bool Empty() const { return m_sections.empty(); }

    static bool IsStorableName(std::string_view name);

private:
    // Lookups go through indexes by lower-case name, so that a store of
    // junk with a million keys still reads in linear time.
    struct Part {
        std::string name;
        StoreValues values;
        std::unordered_map<std::string, size_t> index;  // key -> position in values
        void Reindex();
    };
    Part* FindPart(std::string_view section);
    const Part* FindPart(std::string_view section) const;
    Part& AddPart(std::string_view section);
    void ReindexSections();
    std::vector<Part> m_sections;
    std::unordered_map<std::string, size_t> m_index;  // section -> position
};

}  // namespace kelvane
