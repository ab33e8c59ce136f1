#include "engine/list_format.h"

namespace kelvane {

std::string ProcessSeparatorEscapes(const std::string& separator) {
    if (separator.find('\\') == std::string::npos) return separator;
    // A NUL protects "\\" from the other escapes, then becomes one backslash.
    std::string step;
    step.reserve(separator.size());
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

void AppendField(std::string& row, std::string_view value, std::string_view separator,
                 bool doubleQuate) {
    // The line break of a multi-line value must not break the row.
    std::string replaced;
    if (value.find("\r\n") != std::string_view::npos) {
        replaced.reserve(value.size());
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') {
                replaced += "  ";
                ++i;
            } else {
                replaced.push_back(value[i]);
            }
        }
        value = replaced;
    }
    // An empty separator is found in every non-empty value.
    const bool quote = doubleQuate || (!value.empty() && value.find(separator) != value.npos);
    if (!quote) {
        row += value;
        return;
    }
    row += '"';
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

std::string FormatDataRow(const std::vector<std::string>& values, std::string_view separator,
                          bool doubleQuate) {
    std::string row;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) row += separator;
        AppendField(row, values[i], separator, doubleQuate);
    }
    return row;
}

void SetUserSeparatorPrompt(ListOptions& options, UserInterface& ui) {
    const std::string prompt =
        "使用したい区切り文字列を入力して下さい。\r\n"
        "\\b , \\n , \\r , \\t , \\\\ のエスケープシーケンスが使えます。\r\n\r\n"
        "文字列の末尾にスペース文字を入れるときは、スペース文字の代わりに \\s "
        "と入力してください。\r\n\r\n"
        "注意：キャンセルをクリックしたときは、区切り文字列として空白文字を指定したことになります"
        "。";
    SetCustomizedSeparater(options,
                           ui.InputBox(prompt, "区切り文字列の指定", options.CustomizedSeparater));
}

}  // namespace kelvane
