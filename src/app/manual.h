#pragma once
// Where the user manual (the HTML help file) is found.
#include <string>

namespace kelvane {

// The manual beside the program as installed or built: the documentation
// folder relative to the executable's folder (<bindir>/../share/doc/kelvane
// for an install under any prefix), else docs/ beside the executable (the
// build folder's copy). The full path of index.html; "" when neither exists.
std::string ManualPath(const std::string& exeFolder);

}  // namespace kelvane
