/*
 * Turns the text of the store into sections of key and value pairs and back. Parse builds the
 * document from the lines it can use, lookups and edits work on it in memory, and Format writes it
 * out without the comments and skipped lines. Sections and keys sit in vectors that keep their
 * order, while indexes by lower-case name give their positions, so a removal has to rebuild the
 * index. IsStorableName guards both ways in, Parse and Set, so that the names Format writes can be
 * read back.
 */
#include "settings/store_document.h"

#include <algorithm>

#include "core/ascii.h"

namespace kelvane {

namespace {

// An empty value stays bare, as "key=" reads back as empty. Backslashes alone need no quotes:
// C:\temp is written as it is, since Parse unescapes only text that opens with a quote.
bool NeedsQuoting(std::string_view v) {
    if (v.empty()) return false;
    if (v.front() == '"' || IsAsciiBlank(v.front()) || IsAsciiBlank(v.back())) return true;
    return v.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The backslash is itself doubled, so that an escape has one reading: the value "a\b, with its
// leading quote, becomes "\"a\\b".
std::string Quote(std::string_view v) {
    std::string out = "\"";
    for (char c : v) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                out += c;
        }
    }
    out += '"';
    return out;
}

// The quoted form back to the value; false when it is cut short or has text
// after its closing quote.
bool Unquote(std::string_view q, std::string& out) {
    out.clear();
    // Starts after the opening quote, which the caller has checked. In "%1" -x the quote at index
    // 3 is not the last of 7 characters, so the result is false, with out already holding %1.
    for (size_t i = 1; i < q.size(); ++i) {
        char c = q[i];
        if (c == '"') return i + 1 == q.size();
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i == q.size()) return false;
        switch (q[i]) {
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case '0':
                out += '\0';
                break;
            default:
                out += q[i];  // \\ and \" and anything we never write
        }
    }
    return false;
}

}  // namespace

// Names are written without quotes, so some characters would change how their line is read: "="
// ends a key early, and a leading ";" or "#" makes the line a comment.
bool StoreDocument::IsStorableName(std::string_view name) {
    if (name.empty()) return false;
    char first = name.front();
    if (first == '[' || first == ';' || first == '#' || first == '"' || IsAsciiBlank(first) ||
        IsAsciiBlank(name.back()))
        return false;
    return name.find_first_of(std::string_view("\r\n\0=]", 5)) == std::string_view::npos;
}

StoreDocument StoreDocument::Parse(std::string_view text) {
    StoreDocument doc;
    if (auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
    Part* current = nullptr;
    std::string value;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            // Cleared first, so that keys under a malformed header are skipped and not added to
            // the section before it.
            current = nullptr;
            if (line.back() != ']') continue;
            std::string_view name = line.substr(1, line.size() - 2);
            if (!IsStorableName(name)) continue;
            // A section that appears twice is merged into its first place. AddPart may move the
            // parts in memory, so current is set anew at each header.
            current = doc.FindPart(name);
            if (!current) current = &doc.AddPart(name);
            continue;
        }
        // The first "=" splits: a=b=c gives key a and value b=c. Nothing is trimmed, so "Key =x"
        // has a key ending in a blank and is skipped.
        size_t eq = line.find('=');
        if (!current || eq == std::string_view::npos) continue;
        std::string_view key = line.substr(0, eq);
        std::string_view raw = line.substr(eq + 1);
        if (!IsStorableName(key)) continue;
        // A quote that does not open our escaped form (a hand-edited
        // Parameter1="%1" -x) is the value as written, not a line to drop.
        if (raw.empty() || raw.front() != '"' || !Unquote(raw, value)) {
            value.assign(raw);
        }
        // The first of two equal keys wins, as it would have been created first.
        if (current->index.emplace(AsciiToLower(key), current->values.size()).second)
            current->values.emplace_back(std::string(key), value);
    }
    return doc;
}

std::string StoreDocument::Format() const {
    std::string out;
    for (const auto& part : m_sections) {
        if (!out.empty()) out += '\n';
        out += '[';
        out += part.name;
        out += "]\n";
        for (const auto& [key, value] : part.values) {
            out += key;
            out += '=';
            if (NeedsQuoting(value))
                out += Quote(value);
            else
                out += value;
            out += '\n';
        }
    }
    return out;
}

// Needed after an erase, which moves each later pair down by one position.
void StoreDocument::Part::Reindex() {
    index.clear();
    for (size_t i = 0; i < values.size(); ++i) index.emplace(AsciiToLower(values[i].first), i);
}

void StoreDocument::ReindexSections() {
    m_index.clear();
    for (size_t i = 0; i < m_sections.size(); ++i)
        m_index.emplace(AsciiToLower(m_sections[i].name), i);
}

StoreDocument::Part* StoreDocument::FindPart(std::string_view section) {
    auto it = m_index.find(AsciiToLower(section));
    return it == m_index.end() ? nullptr : &m_sections[it->second];
}

// The section must not exist yet: emplace would keep the old position and the new part could not
// be found. The position is taken before push_back, so it is that of the new part.
StoreDocument::Part& StoreDocument::AddPart(std::string_view section) {
    m_index.emplace(AsciiToLower(section), m_sections.size());
    m_sections.push_back(Part{std::string(section), {}, {}});
    return m_sections.back();
}

const StoreDocument::Part* StoreDocument::FindPart(std::string_view section) const {
    return const_cast<StoreDocument*>(this)->FindPart(section);
}

// The pointer leads into the document and holds only until that is changed or destroyed.
const std::string* StoreDocument::Find(std::string_view section, std::string_view key) const {
    const Part* p = FindPart(section);
    if (!p) return nullptr;
    auto it = p->index.find(AsciiToLower(key));
    return it == p->index.end() ? nullptr : &p->values[it->second].second;
}

StoreValues StoreDocument::Section(std::string_view section) const {
    const Part* p = FindPart(section);
    return p ? p->values : StoreValues{};
}

// Both names are checked before AddPart, so a refused key leaves no empty section behind. An
// existing key keeps its place and its first spelling; only the value changes.
bool StoreDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
    if (!IsStorableName(section) || !IsStorableName(key)) return false;
    Part* p = FindPart(section);
    if (!p) p = &AddPart(section);
    auto [it, added] = p->index.emplace(AsciiToLower(key), p->values.size());
    if (added)
        p->values.emplace_back(std::string(key), std::string(value));
    else
        p->values[it->second].second.assign(value);
    return true;
}

// A section that loses its last key stays, and Format still writes its header.
bool StoreDocument::Erase(std::string_view section, std::string_view key) {
    Part* p = FindPart(section);
    if (!p) return false;
    auto it = p->index.find(AsciiToLower(key));
    if (it == p->index.end()) return false;
    p->values.erase(p->values.begin() + static_cast<std::ptrdiff_t>(it->second));
    p->Reindex();
    return true;
}

bool StoreDocument::EraseSection(std::string_view section) {
    auto it = std::find_if(m_sections.begin(), m_sections.end(),
                           [&](const Part& p) { return EqualsIgnoringAsciiCase(p.name, section); });
    if (it == m_sections.end()) return false;
    m_sections.erase(it);
    // Removing the second of three sections moves the third from position 2 to 1.
    ReindexSections();
    return true;
}

}  // namespace kelvane
