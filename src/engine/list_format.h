#pragma once
// The list file's text: separator escapes, header row, fields and rows.
// Everything here is UTF-8; the writer converts whole lines to the system
// code page.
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

// The head names joined by the separator, quoted when doubleQuate; no line end.
std::string FormatHeaderRow(const std::vector<std::string>& heads, std::string_view separator,
                            bool doubleQuate);

// Appends one field (CR LF pairs become two blanks; quoted with doubled
// quotes when doubleQuate or when the value holds the separator).
void AppendField(std::string& row, std::string_view value, std::string_view separator,
                 bool doubleQuate);

// The fields joined by the separator; no line end.
std::string FormatDataRow(const std::vector<std::string>& values, std::string_view separator,
                          bool doubleQuate);

// The main window's prompt for the user separator (Cancel gives "").
void SetUserSeparatorPrompt(ListOptions& options, UserInterface& ui);

}  // namespace kelvane
