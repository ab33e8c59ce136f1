#pragma once
// One INI file in memory, line by line as its bytes stand, so that lines we
// do not touch are written back exactly. Names and values cross this class as
// UTF-8; inside, the file's own encoding is kept: the system code page, or
// code page 932 for a setting file written on a Japanese system (a file that
// is not valid in the system code page but whose marker reads correctly as
// CP932), and UTF-8 for a file that starts with a byte-order mark.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvane {

class IniDocument {
public:
    IniDocument();  // empty, in the system code page
    // Never fails: lines that are neither a section nor a key (junk, a NUL
    // byte inside) are kept but never match.
    static IniDocument Parse(std::string_view bytes);
    // Every line with CR LF.
    std::string Format() const;

    // iconv name of the file's encoding.
    const std::string& Encoding() const { return m_encoding; }

    // The value after the first "=", blanks at both ends and one pair of
    // enclosing quotes removed, at most maxBytes of it in the file's encoding;
    // nullopt when the section or key is missing.
    std::optional<std::string> Get(std::string_view section, std::string_view key,
                                   size_t maxBytes = 32766) const;
    // Replaces the key's value in place, or adds the key at the end of its
    // section, or the section at the end of the file. False, and nothing
    // changes, for what a line cannot hold (a line break or NUL anywhere, "="
    // in a key, "]" in a section, an empty name or blanks at its ends).
    bool Set(std::string_view section, std::string_view key, std::string_view value);
    // False when there was no such section / key.
    bool EraseSection(std::string_view section);
    bool EraseKey(std::string_view section, std::string_view key);

    std::vector<std::string> SectionNames() const;
    // Key and value (as Get gives it, "" for an empty one) of every key line.
    std::vector<std::pair<std::string, std::string>> Keys(std::string_view section) const;

private:
    struct Range {
        size_t header, end;  // header line, first line after the section
    };
    std::optional<Range> FindSection(std::string_view section) const;
    std::optional<size_t> FindKey(const Range& range, std::string_view key) const;
    std::optional<std::string> SectionNameOf(const std::string& line) const;
    std::optional<std::string> KeyNameOf(const std::string& line) const;
    std::string ValueOf(const std::string& line, size_t maxBytes) const;
    std::string Decode(std::string_view bytes) const;
    std::optional<std::string> Encode(std::string_view utf8) const;

    std::vector<std::string> m_lines;
    std::string m_encoding;
    bool m_bom = false;
};

}  // namespace kelvane
