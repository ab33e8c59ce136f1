#pragma once

// A Windows command line is one string that the started program splits into
// its arguments again (CommandLineToArgvW, the C runtime): each word quoted
// so that it comes back as it was, spaces, quotes and backslashes included.

#include <string>
#include <string_view>
#include <vector>

namespace kelvane::text {

// word as one argument of a command line.
std::string QuoteCommandLineWord(std::string_view word);
// program and arguments as a command line. The program's own word takes no
// backslash escapes (the system splits it off by quotes alone), so it is
// quoted only when it holds a space or a tab.
std::string JoinCommandLine(std::string_view program, const std::vector<std::string>& arguments);

}  // namespace kelvane::text
