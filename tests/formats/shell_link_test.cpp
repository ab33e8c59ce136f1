#include "formats/shell_link.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "heads/format_files.h"
#include "os/code_page_decoder.h"

namespace kelvane::formats {
namespace {

std::optional<ShellLink> Parse(std::span<const uint8_t> bytes) {
    return ParseShellLink(bytes, os::SystemCodePageDecoder());
}

std::string Fixture(const std::string& name) {
    return std::string(KELVANE_FIXTURES) + "/lnk/" + name;
}

std::vector<uint8_t> Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ShellLink, GivesTheSevenValuesOfRealShortcuts) {
    // Expected values are the stored fields of each file (lnk/expected/ and
    // the fixtures' notes), in the shortcut object's forms.
    struct Case {
        const char* file;
        ShellLink want;
    } cases[] = {
        {"lp3_microsoft_example.lnk", {"C:\\test\\a.txt", "", "", "", 1, "C:\\test", ",0"}},
        {"lp3_sample11.lnk",
         {"C:\\AnonymusBrowser-v2.0\\AnonymusBrowser.exe", "no_ipcheck", "", "", 1,
          "C:\\AnonymusBrowser-v2.0", ",0"}},
        // Network share from LinkInfo; its narrow suffix is in code page 1252.
        {"lp3_network_info.lnk",
         {"\\\\10.0.0.150\\LMmetal\\A - LM METAL LIFT\\01.OBCHOD - BROŽURY - Prodejní a technické "
          "informace o produktech\\ETN\\ETN-Katalog-ENG\\Katalog ETN "
          "10_2017\\Lift-programme\\ETN-lift "
          "programme 2017.pdf",
          "", "", "", 1,
          "Z:\\A - LM METAL LIFT\\01.OBCHOD - BROŽURY - Prodejní a technické informace o "
          "produktech\\ETN\\ETN-Katalog-ENG\\Katalog ETN 10_2017\\Lift-programme",
          ",0"}},
        {"exiftool_LNK.lnk",
         {"C:\\Documents and Settings\\Phil\\Desktop\\exiftool(-k).exe",
          "-d %Y%m%d-%H%M%S.%%e \"-filename<datetimeoriginal\" -v",
          "Rename file name with image date and time", "", 1,
          "C:\\Documents and Settings\\Phil\\Desktop", ",0"}},
        {"ez_local_file_exec.lnk",
         {"D:\\Devl.Net\\@Perso\\Shellify\\ShellifyTool\\bin\\Debug\\ShellifyTool.exe",
          "argument1 argument2 argument3", "ExecTesting", "Ctrl+Shift+G", 1,
          "D:\\Devl.Net\\@Perso\\Shellify\\ShellifyTool\\bin\\Debug",
          "%SystemRoot%\\system32\\SHELL32.dll,27"}},
        {"ez_vista_migwiz_maximized.lnk",
         {"D:\\Windows\\System32\\migwiz\\migwiz.exe", "",
          "@%windir%\\system32\\migwiz\\MIGUIRes.dll,-12023", "", 3,
          "%SystemRoot%\\system32\\migwiz", "%SystemRoot%\\system32\\migwiz\\migwiz.exe,0"}},
        {"ez_win10_snagit_minimized.lnk",
         {"C:\\Program Files (x86)\\TechSmith\\Snagit 12\\Snagit32.exe", "",
          "Capture from your screen", "", 7, "C:\\Program Files (x86)\\TechSmith\\Snagit 12\\",
          ",0"}},
        {"ez_remote_file_xp.lnk",
         {"\\\\ALS-FICHIERS3\\QUALITÉ\\Archives\\Méthodologie WAS\\Norme de développement JAVA.doc",
          "", "", "", 1, "\\\\als-fichiers3\\Qualité\\Archives\\Méthodologie WAS", ",0"}},
        {"ez_local_directory_xp.lnk", {"C:\\WINDOWS\\system32", "", "", "", 1, "", ",0"}},
        {"ez_local_file_env.lnk",
         {"C:\\WINDOWS\\system32\\WindowsPowerShell\\v1.0\\powershell.exe", "", "", "", 1,
          "%HOMEDRIVE%%HOMEPATH%",
          "%SystemRoot%\\system32\\WindowsPowerShell\\v1.0\\powershell.exe,0"}},
        // No ID list, no LinkInfo: the target is the environment block's.
        {"env_only_target.lnk",
         {"%SystemRoot%\\system32\\WindowsPowerShell\\v1.0\\powershell.exe", "", "", "", 1,
          "%HOMEDRIVE%%HOMEPATH%",
          "%SystemRoot%\\system32\\WindowsPowerShell\\v1.0\\powershell.exe,0"}},
    };
    for (const auto& c : cases) {
        auto got = ReadShellLinkFile(Fixture(c.file));
        ASSERT_TRUE(got.ok()) << c.file;
        EXPECT_EQ(got->targetPath, c.want.targetPath) << c.file;
        EXPECT_EQ(got->arguments, c.want.arguments) << c.file;
        EXPECT_EQ(got->description, c.want.description) << c.file;
        EXPECT_EQ(got->hotkey, c.want.hotkey) << c.file;
        EXPECT_EQ(got->windowStyle, c.want.windowStyle) << c.file;
        EXPECT_EQ(got->workingDirectory, c.want.workingDirectory) << c.file;
        EXPECT_EQ(got->iconLocation, c.want.iconLocation) << c.file;
    }
}

TEST(ShellLink, TargetFallsBackToTheIdList) {
    // lp3_microsoft_example without its LinkInfo: the ID list spells the same
    // path (My Computer, "C:\", test, a.txt).
    auto bytes = Slurp(Fixture("lp3_microsoft_example.lnk"));
    bytes[20] &= ~0x02;  // HasLinkInfo
    const std::size_t idEnd = 76 + 2 + (bytes[76] | (bytes[77] << 8));
    const std::size_t infoSize = bytes[idEnd] | (bytes[idEnd + 1] << 8);
    bytes.erase(bytes.begin() + idEnd, bytes.begin() + idEnd + infoSize);
    auto link = Parse(bytes);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->targetPath, "C:\\test\\a.txt");
    EXPECT_EQ(link->workingDirectory, "C:\\test");
}

// A shortcut written by a Japanese system without Unicode strings: header,
// a LinkInfo with a local base path, and narrow StringData, all in code
// page 932.
std::vector<uint8_t> NarrowShortcut(const std::string& base, const std::string& description,
                                    const std::string& idList = {}) {
    std::vector<uint8_t> b(76, 0);
    b[0] = 0x4C;
    const uint8_t clsid[16] = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    std::copy(std::begin(clsid), std::end(clsid), b.begin() + 4);
    b[20] = 0x02 | 0x04 | (idList.empty() ? 0 : 0x01);  // HasLinkInfo, HasName, HasIdList
    b[60] = 1;
    auto put32 = [](std::vector<uint8_t>& v, uint32_t x) {
        for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
    };
    if (!idList.empty()) {
        b.push_back(static_cast<uint8_t>(idList.size() + 2));
        b.push_back(static_cast<uint8_t>((idList.size() + 2) >> 8));
        b.insert(b.end(), idList.begin(), idList.end());
        b.push_back(0);  // TerminalID
        b.push_back(0);
    }
    std::vector<uint8_t> info;
    const uint32_t volumeAt = 28, baseAt = volumeAt + 16;
    const uint32_t suffixAt = baseAt + static_cast<uint32_t>(base.size()) + 1;
    put32(info, suffixAt + 1);  // size
    put32(info, 28);            // header size
    put32(info, 1);             // VolumeIDAndLocalBasePath
    put32(info, volumeAt);
    put32(info, baseAt);
    put32(info, 0);
    put32(info, suffixAt);
    put32(info, 16);  // VolumeID: size, drive type, serial, label offset
    put32(info, 3);
    put32(info, 0x1234);
    put32(info, 16);
    info.insert(info.end(), base.begin(), base.end());
    info.push_back(0);
    info.push_back(0);  // empty suffix
    b.insert(b.end(), info.begin(), info.end());
    b.push_back(static_cast<uint8_t>(description.size()));
    b.push_back(0);
    b.insert(b.end(), description.begin(), description.end());
    put32(b, 0);  // terminal block
    return b;
}

TEST(ShellLink, NarrowStringsAreCodePage932ElseWestern) {
    // "C:\テスト\a.txt" and "説明" in code page 932.
    auto ja = Parse(NarrowShortcut("C:\\\x83\x65\x83\x58\x83\x67\\a.txt", "\x90\xE0\x96\xBE"));
    ASSERT_TRUE(ja);
    EXPECT_EQ(ja->targetPath, "C:\\テスト\\a.txt");
    EXPECT_EQ(ja->description, "説明");
    // "Café" cannot be 932 (a lead byte at the end): code page 1252.
    auto western = Parse(NarrowShortcut("C:\\Caf\xE9.txt", "Caf\xE9"));
    ASSERT_TRUE(western);
    EXPECT_EQ(western->targetPath, "C:\\Café.txt");
    EXPECT_EQ(western->description, "Café");
}

// ID list items: My Computer, a drive, file entries whose long names are
// stored in UTF-16 (the 0xBEEF0004 extension block).
std::string Le16(std::size_t v) { return {char(v & 0xFF), char(v >> 8)}; }
std::string IdItem(uint8_t type, const std::string& body) {
    return Le16(body.size() + 3) + std::string(1, char(type)) + body;
}
std::string FileEntry(const std::string& shortName, const std::string& utf16LongName) {
    std::string primary = std::string(11, '\0') + shortName + '\0';  // size, time, attributes
    if ((primary.size() + 3) % 2) primary += '\0';
    const std::size_t ext = primary.size() + 3;
    std::string block = Le16(0) + Le16(3) + std::string("\x04\x00\xEF\xBE", 4) +
                        std::string(12, '\0') + utf16LongName + std::string(2, '\0') + Le16(ext);
    block.replace(0, 2, Le16(block.size()));
    return IdItem(0x32, primary + block);
}
std::string Utf16(std::u16string_view s) {
    std::string out;
    for (char16_t c : s) out += Le16(c);
    return out;
}

TEST(ShellLink, TheIdListsUnicodePathWinsOverANarrowCodePageGuess) {
    const std::string idList = IdItem(0x1F, std::string(17, '\0')) +  // My Computer
                               IdItem(0x2F, std::string("C:\\") + std::string(20, '\0')) +
                               FileEntry("DIMA", Utf16(u"Дима")) +
                               FileEntry("a.txt", Utf16(u"a.txt"));
    // "C:\Дима\a.txt" in code page 1251: as 932, "\xE0\x5C" would be one
    // character and the separator lost; as 1252, "Äèìà".
    const std::string cyrillic = "C:\\\xC4\xE8\xEC\xE0\\a.txt";
    auto link = Parse(NarrowShortcut(cyrillic, "d", idList));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->targetPath, "C:\\Дима\\a.txt");
    // A narrow path that the ID list spells the same keeps its own form.
    const std::string japanese = "C:\\\x83\x65\x83\x58\x83\x67\\a.txt";
    const std::string jaList = IdItem(0x1F, std::string(17, '\0')) +
                               IdItem(0x2F, std::string("C:\\") + std::string(20, '\0')) +
                               FileEntry("TESUTO", Utf16(u"テスト")) +
                               FileEntry("a.txt", Utf16(u"A.TXT"));
    link = Parse(NarrowShortcut(japanese, "d", jaList));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->targetPath, "C:\\テスト\\a.txt");
    // Without a Unicode form each string is decoded on its own: 932 where
    // it is valid 932, else 1252.
    link = Parse(NarrowShortcut(japanese, "\xC4\xE8\xEC\xE0"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->targetPath, "C:\\テスト\\a.txt");
    EXPECT_EQ(link->description, "Äèìà");
}

TEST(ShellLink, HotkeyText) {
    struct Case {
        uint16_t raw;
        const char* text;
    } cases[] = {
        {0x0653, "Ctrl+Alt+S"},
        {0x064B, "Ctrl+Alt+K"},
        {0x0570, "Alt+Shift+F1"},
        {0x0347, "Ctrl+Shift+G"},
        {0x0787, "Ctrl+Alt+Shift+F24"},
        {0x0070, "F1"},
        {0x0000, ""},
        {0x0600, ""},  // modifiers without a key
        {0x06FF, ""},  // a key without a name
    };
    for (const auto& c : cases) EXPECT_EQ(HotkeyText(c.raw), c.text) << std::hex << c.raw;
}

TEST(ShellLink, WindowStylesOtherThanMaximisedOrMinimisedAreNormal) {
    auto bytes = Slurp(Fixture("lp3_microsoft_example.lnk"));
    for (auto [stored, style] : {std::pair{1, 1}, {3, 3}, {7, 7}, {2, 1}, {0, 1}, {0x1234, 1}}) {
        bytes[60] = stored & 0xFF;
        bytes[61] = stored >> 8;
        auto link = Parse(bytes);
        ASSERT_TRUE(link);
        EXPECT_EQ(link->windowStyle, style) << stored;
    }
}

TEST(ShellLink, RefusesWhatIsNotAShortcut) {
    EXPECT_FALSE(ReadShellLinkFile(Fixture("MANIFEST.tsv")).ok());
    EXPECT_FALSE(ReadShellLinkFile(std::string(KELVANE_FIXTURES) + "/lnk").ok());
    EXPECT_FALSE(ReadShellLinkFile(Fixture("missing.lnk")).ok());
    auto bytes = Slurp(Fixture("lp3_sample11.lnk"));
    auto badClsid = bytes;
    badClsid[4] ^= 1;
    EXPECT_FALSE(Parse(badClsid));
    auto badSize = bytes;
    badSize[0] = 0x4D;
    EXPECT_FALSE(Parse(badSize));
}

TEST(ShellLink, TruncatedFilesAreDamagedUntilTheirStringsAreWhole) {
    // Every prefix: no read past the buffer (the sanitizer build checks),
    // and a prefix that cuts the header, ID list, LinkInfo or StringData is
    // refused. ExtraData may be cut: the values before it stand.
    auto bytes = Slurp(Fixture("ez_local_file_exec.lnk"));
    auto whole = Parse(bytes);
    ASSERT_TRUE(whole);
    bool sawShort = false;
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        auto link = Parse(std::span<const uint8_t>(bytes).first(n));
        if (!link) {
            EXPECT_FALSE(sawShort) << "refused after accepting a shorter prefix: " << n;
            continue;
        }
        sawShort = true;
        EXPECT_EQ(link->arguments, whole->arguments) << n;
        EXPECT_EQ(link->targetPath, whole->targetPath) << n;
    }
    EXPECT_TRUE(sawShort);
}

}  // namespace
}  // namespace kelvane::formats
