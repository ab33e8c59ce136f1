#pragma once
// Facts about the running process and its terminal.
#include <atomic>
#include <string>

namespace kelvane::platform {

// The folder that holds the program's executable, without a final "/"
// (the folder of argv0 when /proc/self/exe cannot be read; "." as a last resort).
std::string ExecutableFolder(const char* argv0);

// Whether standard input is a terminal (someone can answer a question).
bool StdinIsTerminal();

// Whether a display can be reached (X11 or Wayland).
bool DisplayAvailable();

// From now on an interrupt (Ctrl+C) or a termination request sets flag, as
// the progress window's Cancel button would, so that a run without a window
// stops at its next check and keeps the rows written; a second one ends the
// process at once. flag must live until the process ends.
void CancelOnInterrupt(std::atomic<bool>& flag);

}  // namespace kelvane::platform
