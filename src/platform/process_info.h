#pragma once
// Facts about the running process and its terminal.
#include <string>

namespace kelvane::platform {

// The folder that holds the program's executable, without a final "/"
// (the folder of argv0 when /proc/self/exe cannot be read; "." as a last resort).
std::string ExecutableFolder(const char* argv0);

// Whether standard input is a terminal (someone can answer a question).
bool StdinIsTerminal();

// Whether a display can be reached (X11 or Wayland).
bool DisplayAvailable();

}  // namespace kelvane::platform
