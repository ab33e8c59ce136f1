#include "os/locale_text.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kelvane::os {
namespace {

TEST(CodePageForCodeset, NamesTheCodePageOfALocale) {
    struct Case {
        const char* codeset;
        const char* codePage;
    } cases[] = {
        {"UTF-8", "UTF-8"},          {"utf8", "UTF-8"},
        {"ANSI_X3.4-1968", "UTF-8"}, {"", "UTF-8"},
        {"SHIFT_JIS", "CP932"},      {"SJIS", "CP932"},
        {"EUC-JP", "EUC-JP"},        {"ISO-8859-1", "ISO-8859-1"},
    };
    for (const auto& c : cases) EXPECT_EQ(CodePageForCodeset(c.codeset), c.codePage) << c.codeset;
}

TEST(SystemCodePage, IsUtf8UnderCUtf8AndPassesNamesThrough) {
    setenv("LC_ALL", "C.UTF-8", 1);  // as ctest runs us; read once per process
    EXPECT_EQ(SystemCodePage(), "UTF-8");
    EXPECT_TRUE(SystemCodePageIsUtf8());
    // A name that is not UTF-8 must reach the list file byte for byte.
    const std::string name = "r\xE9sum\xE9\xFF.txt";
    EXPECT_EQ(ToSystemCodePage(name), name);
    EXPECT_EQ(FromSystemCodePage(name), name);
}

TEST(ConvertEncoding, Cp932BothWays) {
    // 表 and ソ end in 0x5C, the byte of "\"; the wave dash and the NEC
    // circled digit exist only in the Microsoft variant.
    const std::string utf8 = "表ソ\\～①ｱ a";
    const std::string cp932 = "\x95\x5C\x83\x5C\x5C\x81\x60\x87\x40\xB1 a";
    bool ok = false;
    EXPECT_EQ(ConvertEncoding(utf8, "UTF-8", "CP932", &ok), cp932);
    EXPECT_TRUE(ok);
    EXPECT_EQ(ConvertEncoding(cp932, "CP932", "UTF-8", &ok), utf8);
    EXPECT_TRUE(ok);
}

TEST(ConvertEncoding, ReplacesWhatCannotBeConvertedWithAQuestionMark) {
    struct Case {
        std::string text;
        const char* from;
        const char* to;
        std::string result;
        bool ok;
    } cases[] = {
        // Valid input the target cannot hold: one "?" per character.
        {"a😀é表b", "UTF-8", "CP932",
         "a??\x95\x5C"
         "b",
         true},
        {"日本", "UTF-8", "ISO-8859-1", "??", true},
        // Broken input: one "?" per bad byte, the rest converted.
        {"a\xFF\xC3z", "UTF-8", "CP932", "a??z", false},
        {"\x81\x20"
         "A",
         "CP932", "UTF-8", "? A", false},
        {"A\x81", "CP932", "UTF-8", "A?", false},
        // UTF-8 to UTF-8 keeps every byte, valid or not.
        {"a\xFF"
         "b",
         "UTF-8", "UTF-8",
         "a\xFF"
         "b",
         false},
        {"表", "UTF-8", "utf8", "表", true},
        // An encoding iconv does not know.
        {"abc", "UTF-8", "NO-SUCH-CODE-PAGE", "", false},
    };
    for (const auto& c : cases) {
        bool ok = !c.ok;
        EXPECT_EQ(ConvertEncoding(c.text, c.from, c.to, &ok), c.result) << c.text << " " << c.to;
        EXPECT_EQ(ok, c.ok) << c.text << " " << c.to;
    }
}

TEST(ConvertEncoding, LongTextsGrowTheOutput) {
    std::string utf8;
    std::string cp932;
    for (int i = 0; i < 5000; ++i) {
        utf8 += "ｱ表😀";
        cp932 += "\xB1\x95\x5C?";
    }
    EXPECT_EQ(ConvertEncoding(utf8, "UTF-8", "CP932"), cp932);
    EXPECT_EQ(ConvertEncoding("\xB1\x95\x5C", "CP932", "UTF-8"), "ｱ表");
}

TEST(CaseMapping, MapsLettersAndKeepsEverythingElse) {
    struct Case {
        std::string upper;
        std::string lower;
    } cases[] = {
        {"ABC XYZ 09_.", "abc xyz 09_."},
        {"ＡＢＣＺ", "ａｂｃｚ"},
        {"ÄÖÜÉ", "äöüé"},
        {"ΑΒΓ ДЖ", "αβγ дж"},
        {"表ｱ㌔", "表ｱ㌔"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToLowerText(c.upper), c.lower) << c.upper;
        EXPECT_EQ(ToUpperText(c.lower), c.upper) << c.lower;
    }
    EXPECT_EQ(ToLowerText("A\xFF"
                          "B\xC3"),
              "a\xFF"
              "b\xC3");
    EXPECT_EQ(ToUpperText("a\xFF"
                          "b\xC3"),
              "A\xFF"
              "B\xC3");
}

}  // namespace
}  // namespace kelvane::os
