#pragma once
// The two path tests that the make-list command, the command line and the
// setting files share.
#include <string>

namespace kelvane {

// True when path is not empty and names an existing object, a folder included.
bool PathExists(const std::string& path);
// True when path is not empty and names an existing folder (a link to a
// folder counts).
bool FolderExists(const std::string& path);

}  // namespace kelvane
