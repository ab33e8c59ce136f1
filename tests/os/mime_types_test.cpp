#include "os/mime_types.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/temp_tree.h"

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

TEST(MimeTypes, ContentsDecideAsGioDecidesWhenTheNameLeavesTheTypeOpen) {
    // Names that no glob matches, or whose extension several types share,
    // so the first bytes decide; each must get what GIO itself makes of the
    // same name and bytes, also when a name of the same extension came
    // before with other bytes.
    std::string elf(
        "\x7f"
        "ELF\x02\x01\x01",
        7);
    elf.resize(64, '\0');
    elf[16] = 3;  // a shared object
    std::string textThenControl(200, 'a');
    textThenControl[150] = '\x01';
    std::string controlEarly =
        "ab\x02"
        "cd";
    const std::pair<const char*, std::string> cases[] = {
        {"elf", elf},
        {"png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
        {"gzip", std::string("\x1f\x8b\x08\0\0\0\0\0", 8)},
        {"pdf", "%PDF-1.4\n%abc\n"},
        {"shell", "#!/bin/sh\necho hi\n"},
        {"python", "#!/usr/bin/python3\nprint(1)\n"},
        {"svg", "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n"},
        {"desktop", "[Desktop Entry]\nType=Application\nExec=x\n"},
        {"zip", std::string("PK\x03\x04\x14\0\0\0\0\0", 10)},
        {"ar", "!<arch>\ndebian-binary   "},
        {"sqlite", std::string("SQLite format 3\0", 16)},
        {"plain", "hello\n"},
        {"japanese", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\n"},
        {"late-control", textThenControl},
        {"early-control", controlEarly},
        {"vertical-tab", "IFS='\v'\nls\n"},
        {"backspace-form-feed", "a\b\fb\n"},
        {"zeros", std::string(32, '\0')},
        {"one.py", "#!/usr/bin/python3\nprint(1)\n"},
        {"two.py", "#!/usr/bin/python2\nprint 'x'\n"},
        {"three.py", "import os\n"},
        {"four.py", std::string("\x7f"
                                "ELF\x02\x01",
                                6)},
        {"a.ts", "<?xml version=\"1.0\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\">\n"},
        {"b.ts", std::string("G@\x11\x10\0B\xf0%\0\x01\xc1\0\0", 13)},
        {"c.ts", "export const x = 1;\n"},
    };
    test::TempTree t;
    TypeDescriptions descriptions;
    for (const auto& [name, bytes] : cases) {
        const std::string path = t.Path(name);
        t.File(name, bytes);
        gboolean uncertain = FALSE;
        gchar* type = g_content_type_guess(name, reinterpret_cast<const guchar*>(bytes.data()),
                                           bytes.size(), &uncertain);
        ASSERT_NE(type, nullptr);
        gchar* text = g_content_type_get_description(type);
        const std::string expected = g_strstrip(text);
        g_free(text);
        g_free(type);
        EXPECT_EQ(FileTypeDescription(name, S_IFREG | 0644, false, path, descriptions), expected)
            << name;
    }
}

}  // namespace
}  // namespace kelvane::os
