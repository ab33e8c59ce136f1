/*
 * Keeps an INI file as a list of raw lines and finds sections and keys by scanning them anew on
 * every call, so there is no index to keep in step with edits. Parsing splits the bytes and
 * settles the encoding; lookups then decode names to compare them with UTF-8 arguments, and edits
 * encode their text before touching a line. Small helpers decide what counts as a header or a key,
 * and reading and writing share them. Names match without regard to ASCII case, and the first
 * match wins.
 */
#include "settings/ini_document.h"

#include "core/ascii.h"
#include "os/locale_text.h"

namespace kelvane {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr const char* kCp932 = "CP932";
// Compared after conversion, so it stands here in UTF-8 while the file holds it in CP932.
constexpr const char* kMarker = "ゾルテム設定ファイル";

// The length 3 is given because the set itself contains a NUL, where a plain literal would end.
bool HasLineBreakOrNul(std::string_view t) {
    return t.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool IsSystemEncoding(const std::string& encoding) { return encoding == os::SystemCodePage(); }

// The raw parts of a line, before any decoding.
bool RawSectionName(std::string_view line, std::string_view& name) {
    if (line.find('\0') != std::string_view::npos) return false;
    line = TrimAscii(line);
    if (line.size() < 2 || line.front() != '[') return false;
    // Text after the first "]" is ignored, so "[a] x" names the section "a".
    size_t close = line.find(']');
    if (close == std::string_view::npos) return false;
    name = TrimAscii(line.substr(1, close - 1));
    return true;
}

bool RawKeyAndValue(std::string_view line, std::string_view& key, std::string_view& value) {
    if (line.find('\0') != std::string_view::npos) return false;
    std::string_view dummy;
    // A header may contain "=": "[a=b]" is a section and must not be taken for a key.
    if (RawSectionName(line, dummy)) return false;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    key = TrimAscii(line.substr(0, eq));
    value = line.substr(eq + 1);
    // A line such as "=x" has no key and is refused, although key and value have been assigned by
    // then.
    return !key.empty();
}

// Blanks go first, then one matching pair of quotes, so blanks inside the quotes survive. A lone
// quote or an unmatched pair stays as it is.
std::string_view CleanValue(std::string_view raw) {
    raw = TrimAscii(raw);
    if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front())
        raw = raw.substr(1, raw.size() - 2);
    return raw;
}

}  // namespace

IniDocument::IniDocument() : m_encoding(os::SystemCodePage()) {}

IniDocument IniDocument::Parse(std::string_view bytes) {
    IniDocument doc;
    if (bytes.substr(0, kBom.size()) == kBom) {
        doc.m_bom = true;
        doc.m_encoding = "UTF-8";
        bytes.remove_prefix(kBom.size());
    }
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        // The last line may lack a line break. When there is one, pos reaches the end and no empty
        // extra line is added.
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        doc.m_lines.emplace_back(line);
        pos = end + 1;
    }
    // The mark settles the encoding, so neither validity nor the marker is looked at.
    if (doc.m_bom) return doc;

    bool valid = true;
    os::ConvertEncoding(bytes, doc.m_encoding.c_str(), "UTF-8", &valid);
    if (valid) return doc;
    // Not valid here: a setting file from a Japanese system? Its marker tells.
    bool inFileType = false;
    for (const auto& line : doc.m_lines) {
        std::string_view name, key, value;
        if (RawSectionName(line, name)) {
            // Every header sets this anew, so the key counts only inside a section of that name.
            inFileType = EqualsIgnoringAsciiCase(name, "FileType");
        } else if (inFileType && RawKeyAndValue(line, key, value) &&
                   EqualsIgnoringAsciiCase(key, "FileType")) {
            bool ok = true;
            std::string marker = os::ConvertEncoding(CleanValue(value), kCp932, "UTF-8", &ok);
            if (ok && marker == kMarker) doc.m_encoding = kCp932;
            // The first such key decides, whether or not its marker matched; without a match the
            // system code page stays.
            break;
        }
    }
    return doc;
}

std::string IniDocument::Format() const {
    std::string out;
    if (m_bom) out += kBom;
    for (const auto& line : m_lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

std::string IniDocument::Decode(std::string_view bytes) const {
    if (m_encoding == "UTF-8") return std::string(bytes);
    if (IsSystemEncoding(m_encoding)) return os::FromSystemCodePage(bytes);
    return os::ConvertEncoding(bytes, m_encoding.c_str(), "UTF-8");
}

std::optional<std::string> IniDocument::Encode(std::string_view utf8) const {
    if (m_encoding == "UTF-8") return std::string(utf8);
    if (IsSystemEncoding(m_encoding)) return os::ToSystemCodePage(utf8);
    // A character CP932 cannot hold becomes "?", as the system conversion does.
    return os::ConvertEncoding(utf8, "UTF-8", m_encoding.c_str());
}

std::optional<std::string> IniDocument::SectionNameOf(const std::string& line) const {
    std::string_view name;
    if (!RawSectionName(line, name)) return std::nullopt;
    return Decode(name);
}

std::optional<std::string> IniDocument::KeyNameOf(const std::string& line) const {
    std::string_view key, value;
    if (!RawKeyAndValue(line, key, value)) return std::nullopt;
    return Decode(key);
}

// Expects a line already accepted as a key line, since the result of the split is not checked
// here.
std::string IniDocument::ValueOf(const std::string& line, size_t maxBytes) const {
    std::string_view key, raw;
    RawKeyAndValue(line, key, raw);
    std::string_view value = CleanValue(raw);
    if (value.size() > maxBytes) {
        // Cut, but never inside a character.
        value = value.substr(0, maxBytes);
        // Drops bytes until the rest converts. In UTF-8, two characters of 3 bytes cut at 4 leave
        // one stray byte; one step removes it and 3 bytes remain. The limit of four steps keeps a
        // value that was invalid from the start from being eaten away.
        for (int back = 0; back < 4 && !value.empty(); ++back) {
            bool ok = true;
            os::ConvertEncoding(value, m_encoding.c_str(), "UTF-8", &ok);
            if (ok) break;
            value.remove_suffix(1);
        }
    }
    return Decode(value);
}

// The range runs from the header up to the next header or the end of the file. A later section of
// the same name is not searched.
std::optional<IniDocument::Range> IniDocument::FindSection(std::string_view section) const {
    for (size_t i = 0; i < m_lines.size(); ++i) {
        auto name = SectionNameOf(m_lines[i]);
        if (!name || !EqualsIgnoringAsciiCase(*name, section)) continue;
        size_t end = i + 1;
        std::string_view dummy;
        while (end < m_lines.size() && !RawSectionName(m_lines[end], dummy)) ++end;
        return Range{i, end};
    }
    return std::nullopt;
}

std::optional<size_t> IniDocument::FindKey(const Range& range, std::string_view key) const {
    for (size_t i = range.header + 1; i < range.end; ++i) {
        auto name = KeyNameOf(m_lines[i]);
        if (name && EqualsIgnoringAsciiCase(*name, key)) return i;
    }
    return std::nullopt;
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key,
                                            size_t maxBytes) const {
    auto range = FindSection(section);
    if (!range) return std::nullopt;
    auto line = FindKey(*range, key);
    if (!line) return std::nullopt;
    return ValueOf(m_lines[*line], maxBytes);
}

// All checks and conversions come before the first change, so a false result leaves the lines as
// they were.
bool IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
    auto plainName = [](std::string_view n) {
        return !n.empty() && !HasLineBreakOrNul(n) && !IsAsciiBlank(n.front()) &&
               !IsAsciiBlank(n.back());
    };
    // Reading trims names, so one with blanks at its ends could not be found again.
    if (!plainName(section) || !plainName(key) || HasLineBreakOrNul(value)) return false;
    if (section.find(']') != std::string_view::npos || section.front() == '[') return false;
    // "=" would end the key early, and a key such as "[k]" would read back as a section header.
    if (key.find('=') != std::string_view::npos || key.front() == '[') return false;
    auto encKey = Encode(key);
    auto encValue = Encode(value);
    auto encSection = Encode(section);
    if (!encKey || !encValue || !encSection) return false;
    std::string line = *encKey + "=" + *encValue;

    auto range = FindSection(section);
    if (!range) {
        m_lines.push_back("[" + *encSection + "]");
        m_lines.push_back(std::move(line));
        return true;
    }
    if (auto at = FindKey(*range, key)) {
        // In place, under the key's own spelling.
        std::string_view oldKey, oldValue;
        RawKeyAndValue(m_lines[*at], oldKey, oldValue);
        // oldKey points into the line being replaced, which works because the new string is
        // complete before it is assigned.
        m_lines[*at] = std::string(oldKey) + "=" + *encValue;
        return true;
    }
    // New keys go behind the last line that is not blank, so blank lines before the next header
    // keep separating the sections. With the header at 3, keys at 4 and 5 and a blank at 6, the
    // key is inserted at 6; in an empty section it follows the header.
    size_t insert = range->header + 1;
    for (size_t i = range->header + 1; i < range->end; ++i)
        if (!TrimAscii(m_lines[i]).empty()) insert = i + 1;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insert), std::move(line));
    return true;
}

bool IniDocument::EraseSection(std::string_view section) {
    auto range = FindSection(section);
    if (!range) return false;
    // Comments and blank lines up to the next header go with the section.
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(range->header),
                  m_lines.begin() + static_cast<std::ptrdiff_t>(range->end));
    return true;
}

bool IniDocument::EraseKey(std::string_view section, std::string_view key) {
    auto range = FindSection(section);
    if (!range) return false;
    auto at = FindKey(*range, key);
    if (!at) return false;
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(*at));
    return true;
}

std::vector<std::string> IniDocument::SectionNames() const {
    std::vector<std::string> out;
    for (const auto& line : m_lines)
        if (auto name = SectionNameOf(line)) out.push_back(*name);
    return out;
}

// A key that occurs twice is listed twice, whereas Get returns the first one.
std::vector<std::pair<std::string, std::string>> IniDocument::Keys(std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> out;
    auto range = FindSection(section);
    if (!range) return out;
    for (size_t i = range->header + 1; i < range->end; ++i)
        if (auto name = KeyNameOf(m_lines[i])) out.emplace_back(*name, ValueOf(m_lines[i], 32766));
    return out;
}

}  // namespace kelvane
