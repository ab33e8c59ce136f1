/*
 * Tries two places under the executable's folder in turn and returns the first index.html that
 * exists as a file.
 */
#include "app/manual.h"

#include "os/whole_file.h"
#include "text/path_syntax.h"

#ifndef KELVANE_MANUAL_FROM_BINDIR
// A build may define this macro itself; the value is joined to the executable's folder.
#define KELVANE_MANUAL_FROM_BINDIR "../share/doc/kelvane"
#endif

namespace kelvane {

std::string ManualPath(const std::string& exeFolder) {
    if (exeFolder.empty()) return {};
    const std::string base = text::WithFinalSeparator(exeFolder);
    for (const char* folder : {KELVANE_MANUAL_FROM_BINDIR, "docs"}) {
        const std::string path = base + std::string(folder) + "/index.html";
        if (os::GetPathKind(path) == os::PathKind::File) return path;
    }
    return {};
}

}  // namespace kelvane
