#include "os/mime_types.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace kelvane::os {
namespace {

TEST(MimeTypes, AGuessKeptByExtensionIsTheGuessOfEachName) {
    // Each pair shares an extension; the second name is one that the
    // database also matches by more than it (a literal name, a prefix, a
    // trailing "~", a case-sensitive extension), so a guess kept for the
    // first must not answer it.
    const char* names[][2] = {
        {"x.xml", "pom.xml"},     {"notes.md", "README.md"},   {"a.txt", "a.txt~"},
        {"b.am", "makefile.am"},  {"c.py", "sconscript.py"},   {"d.c", "d.C"},
        {"e.jpg", "E.JPG"},       {"f.gz", "f.tar.gz"},        {"g.build", "meson.build"},
        {"h.dat", "winmail.dat"}, {"i.txt", "cmakelists.txt"}, {".profile", ".bashrc"},
    };
    TypeDescriptions kept;
    for (const auto& pair : names)
        for (const char* name : pair) {
            TypeDescriptions fresh;
            EXPECT_EQ(FileTypeDescription(name, S_IFREG | 0644, false, {}, kept),
                      FileTypeDescription(name, S_IFREG | 0644, false, {}, fresh))
                << name;
        }
    for (const char* name : {"pom.xml", "README.md", "a.txt~", "makefile.am", "sconscript.py",
                             "meson.build", "noextension", "core"})
        EXPECT_FALSE(ExtensionDecides(name)) << name;
    if (access("/usr/share/mime/globs2", R_OK) == 0) {
        EXPECT_TRUE(ExtensionDecides("x.xml"));
        EXPECT_TRUE(ExtensionDecides("f.tar.gz"));
    }
}

}  // namespace
}  // namespace kelvane::os
