#pragma once
// The tokenizer shared by the command line and the tools' parameter texts.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

inline constexpr std::size_t kMaxTokens = 10;

// Splits a command line that arrives as one text: blanks (space, tab) end a
// token outside double quotes; at most maxTokens tokens, the rest is
// ignored; a token that begins and ends with a double quote loses both and
// has each doubled quote made single.
std::vector<std::string> SplitCommandLine(std::string_view line,
                                          std::size_t maxTokens = kMaxTokens);

}  // namespace kelvane
