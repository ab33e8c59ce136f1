#pragma once
// The list file's text: separator escapes, header row, fields and rows, and
// the encoding of whole lines. Texts are UTF-8 until AppendEncodedLine.
#include <string>
#include <string_view>
#include <vector>

#include "engine/list_options.h"
#include "engine/user_interface.h"

namespace kelvane {

inline constexpr std::string_view kLineEnd = "\r\n";

// "\\" a backslash, "\n" CR LF, "\r" CR, "\t" tab, "\b" backspace, "\s" a
// blank (letters in either case); any other backslash stays as typed.
std::string ProcessSeparatorEscapes(const std::string& separator);

// How the rows of one run are written.
struct RowFormat {
    std::string separator;  // after escape processing
    bool doubleQuate = true;
    bool formulaGuard = false;
    ListTextEncoding encoding = ListTextEncoding::System;
};

// The head names joined by the separator, quoted when doubleQuate; no line end.
std::string FormatHeaderRow(const std::vector<std::string>& heads, std::string_view separator,
                            bool doubleQuate);

// Appends one field: CR LF pairs become two blanks; with formulaGuard a value
// that begins with "=", "+", "-", "@", a tab or a CR gets a leading "'";
// then the field is quoted, with doubled quotes, when doubleQuate or when it
// holds the separator (so the guard lands inside the quotes: "'=x").
void AppendField(std::string& row, std::string_view value, const RowFormat& format);

// The fields joined by the separator; no line end.
std::string FormatDataRow(const std::vector<std::string>& values, const RowFormat& format);

// Appends line and its CR LF in the encoding. A character the encoding
// cannot hold becomes "?". Bytes that are not UTF-8 become U+FFFD in a
// UTF-8 list, which must be valid UTF-8; the system's encoding keeps them
// as they are (as the system's own tools show such a name).
void AppendEncodedLine(std::string& out, std::string_view line, ListTextEncoding encoding);

// The byte order mark that opens a new list in the encoding; empty for none.
std::string_view ByteOrderMark(ListTextEncoding encoding);

// The main window's prompt for the user separator (Cancel gives "").
void SetUserSeparatorPrompt(ListOptions& options, UserInterface& ui);

}  // namespace kelvane
