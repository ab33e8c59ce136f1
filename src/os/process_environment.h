#pragma once
// Facts about the running process: its executable, folders, terminal,
// display and interrupts.
#include <atomic>
#include <string>

namespace kelvane::os {

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so
// that no file the program opens later takes its number (and gets the
// messages meant for stderr). Call first thing.
void OpenMissingStandardDescriptors();

// SIGPIPE and SIGXFSZ are ignored: a write to a pipe nobody reads fails with
// EPIPE, one past the file size limit (ulimit -f) with EFBIG, and either is
// reported as a write error naming the file instead of ending the process
// without a word. Programs the program starts get the default actions back.
void IgnoreWriteSignals();

// The folder that holds the program's executable, without a final "/"
// (the folder of argv0 when /proc/self/exe cannot be read; "." as a last resort).
std::string ExecutableFolder(const char* argv0);

// Whether standard input is a terminal (someone can answer a question).
bool StdinIsTerminal();
// Whether standard error is a terminal (a progress line can be drawn there).
bool StderrIsTerminal();
// The width in columns of the terminal on standard error; 0 when unknown.
int StderrColumns();

// Whether a display can be reached (X11 or Wayland).
bool DisplayAvailable();

// From now on an interrupt (Ctrl+C) or a termination request sets flag, as
// the progress window's Cancel button would, so that a run without a window
// stops at its next check and keeps the rows written; a second one ends the
// process at once. flag must live until the process ends.
void CancelOnInterrupt(std::atomic<bool>& flag);

// The full path of the running executable (/proc/self/exe).
std::string ExecutablePath();

// The current working folder ("" when it cannot be told).
std::string CurrentFolder();

// The per-user configuration folder: $XDG_CONFIG_HOME when it is set to an
// absolute path, else ~/.config.
std::string UserConfigFolder();
// The per-user cache folder: $XDG_CACHE_HOME when it is set to an absolute
// path, else ~/.cache.
std::string UserCacheFolder();

}  // namespace kelvane::os
