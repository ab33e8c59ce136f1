/*
 * Turns field values into the text of a list file, from the typed separator to the encoded bytes.
 * The separator's escapes are expanded once, and the result goes into the RowFormat that the row
 * functions read. FormatDataRow joins its fields through AppendField, which rewrites line breaks,
 * adds the guard and quotes, in that order. Rows stay UTF-8 without a line end until
 * AppendEncodedLine converts them and adds one. The functions share no state; output is appended
 * to strings the caller owns.
 */
#include "engine/list_format.h"

#include "os/locale_text.h"
#include "text/utf8_text.h"

namespace kelvane {

std::string ProcessSeparatorEscapes(const std::string& separator) {
    if (separator.find('\\') == std::string::npos) return separator;
    // A NUL protects "\\" from the other escapes, then becomes one backslash.
    std::string step;
    step.reserve(separator.size());
    // Pairs are taken from left to right before any letter is looked at. Typed \\n (two
    // backslashes, n) becomes NUL, n here and so ends as a backslash and n; a single pass for
    // letters alone would find \n in it and give CR LF.
    for (std::size_t i = 0; i < separator.size(); ++i) {
        if (separator[i] == '\\' && i + 1 < separator.size() && separator[i + 1] == '\\') {
            step.push_back('\0');
            ++i;
        } else {
            step.push_back(separator[i]);
        }
    }
    std::string out;
    out.reserve(step.size());
    for (std::size_t i = 0; i < step.size(); ++i) {
        // A backslash at the very end has no letter to pair with and is kept. With an unknown
        // letter, as in \x, only the backslash is copied now and the x follows on the next turn.
        if (step[i] == '\\' && i + 1 < step.size()) {
            switch (step[i + 1]) {
                case 'n':
                case 'N':
                    out += "\r\n";
                    ++i;
                    continue;
                case 'r':
                case 'R':
                    out += '\r';
                    ++i;
                    continue;
                case 't':
                case 'T':
                    out += '\t';
                    ++i;
                    continue;
                case 'b':
                case 'B':
                    out += '\b';
                    ++i;
                    continue;
                case 's':
                case 'S':
                    out += ' ';
                    ++i;
                    continue;
                default:
                    break;
            }
        }
        out.push_back(step[i] == '\0' ? '\\' : step[i]);
    }
    return out;
}

std::string FormatHeaderRow(const std::vector<std::string>& heads, std::string_view separator,
                            bool doubleQuate) {
    std::string row;
    for (std::size_t i = 0; i < heads.size(); ++i) {
        if (i) row += separator;
        if (doubleQuate) row += '"';
        row += heads[i];
        if (doubleQuate) row += '"';
    }
    return row;
}

namespace {

// Only the first byte counts, so "-5" is guarded as well as "=A1". AppendField has already
// replaced CR LF pairs, so the CR case is met only by a CR without an LF.
bool LooksLikeFormula(std::string_view value) {
    if (value.empty()) return false;
    switch (value.front()) {
        case '=':
        case '+':
        case '-':
        case '@':
        case '\t':
        case '\r':
            return true;
        default:
            return false;
    }
}

}  // namespace

void AppendField(std::string& row, std::string_view value, const RowFormat& format) {
    // The line break of a multi-line value must not break the row.
    std::string changed;
    if (value.find("\r\n") != std::string_view::npos) {
        // Each pair gives two blanks for two bytes, so the length stays the same and this
        // reservation is exact.
        changed.reserve(value.size());
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') {
                changed += "  ";
                ++i;
            } else {
                changed.push_back(value[i]);
            }
        }
        value = changed;
    }
    // The guard is part of the value, so a separator "'" still quotes it.
    if (format.formulaGuard && LooksLikeFormula(value)) {
        // If line breaks were replaced, value already views changed and must not be copied again.
        // The insertion may move the buffer, so value is pointed at it anew afterwards.
        if (changed.empty()) changed = value;
        changed.insert(changed.begin(), '\'');
        value = changed;
    }
    const std::string_view separator = format.separator;
    // An empty separator is found in every non-empty value.
    const bool quote =
        format.doubleQuate || (!value.empty() && value.find(separator) != value.npos);
    if (!quote) {
        row += value;
        return;
    }
    row += '"';
    // Each turn copies up to and including the next quote, then adds a second one: a"b goes out as
    // a"" and then b, giving "a""b" with the outer quotes.
    for (std::size_t start = 0;;) {
        const auto q = value.find('"', start);
        if (q == std::string_view::npos) {
            row.append(value.substr(start));
            break;
        }
        row.append(value.substr(start, q + 1 - start)).push_back('"');
        start = q + 1;
    }
    row += '"';
}

std::string FormatDataRow(const std::vector<std::string>& values, const RowFormat& format) {
    std::string row;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) row += format.separator;
        AppendField(row, values[i], format);
    }
    return row;
}

void AppendEncodedLine(std::string& out, std::string_view line, ListTextEncoding encoding) {
    switch (encoding) {
        case ListTextEncoding::System:
            // The system's own lists keep a name's bytes as the system gave them.
            if (os::SystemCodePageIsUtf8())
                out += line;
            else
                out += os::ToSystemCodePage(line);
            break;
        case ListTextEncoding::Utf8:
        case ListTextEncoding::Utf8Bom:
            // A list that declares UTF-8 holds nothing else.
            text::AppendValidUtf8(out, line);
            break;
        case ListTextEncoding::Cp932:
            out += os::ConvertEncoding(line, "UTF-8", "CP932");
            break;
        case ListTextEncoding::Utf16LeBom:
            // The line end is text too: two bytes a character.
            out += os::ConvertEncoding(line, "UTF-8", "UTF-16LE");
            // The explicit length is needed because the literal holds zero bytes; appended as a C
            // string it would end after "\r". Returning here skips the single-byte line end below.
            out.append("\r\0\n\0", 4);
            return;
    }
    out += kLineEnd;
}

std::string_view ByteOrderMark(ListTextEncoding encoding) {
    switch (encoding) {
        case ListTextEncoding::Utf8Bom:
            // The view points at a string literal, so it stays valid after the return.
            return "\xEF\xBB\xBF";
        case ListTextEncoding::Utf16LeBom:
            return "\xFF\xFE";
        default:
            return {};
    }
}

void SetUserSeparatorPrompt(ListOptions& options, UserInterface& ui) {
    const std::string prompt =
        "使用したい区切り文字列を入力して下さい。\r\n"
        "\\b , \\n , \\r , \\t , \\\\ のエスケープシーケンスが使えます。\r\n\r\n"
        "文字列の末尾にスペース文字を入れるときは、スペース文字の代わりに \\s "
        "と入力してください。\r\n\r\n"
        "注意：キャンセルをクリックしたときは、区切り文字列として空白文字を指定したことになります"
        "。";
    // The answer is passed on unexpanded, so the next prompt can offer the escapes as typed.
    SetCustomizedSeparater(options,
                           ui.InputBox(prompt, "区切り文字列の指定", options.CustomizedSeparater));
}

}  // namespace kelvane
