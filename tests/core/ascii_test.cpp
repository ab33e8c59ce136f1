/*
 * Checks ASCII case folding, trimming and hex digit parsing on fixed inputs, many of them just
 * outside the accepted characters.
 */
#include "core/ascii.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

TEST(Ascii, FoldsOnlyTheAsciiLetters) {
    // "@[`{" sit just outside the letter ranges; UTF-8 bytes are left alone.
    EXPECT_EQ(AsciiToLower("AZaz@[`{ÄÉ表"), "azaz@[`{ÄÉ表");
    EXPECT_EQ(AsciiToUpper("AZaz@[`{äé表"), "AZAZ@[`{äé表");
    EXPECT_TRUE(EqualsIgnoringAsciiCase("FileType", "fILEtYPE"));
    // In UTF-8 these differ only in the second byte, 0x84 against 0xA4, which are 0x20 apart just
    // like a letter's two cases.
    EXPECT_FALSE(EqualsIgnoringAsciiCase("Ä", "ä"));
    EXPECT_FALSE(EqualsIgnoringAsciiCase("@", "`"));
    EXPECT_FALSE(EqualsIgnoringAsciiCase("ab", "abc"));
}

TEST(Ascii, TrimsTheGivenBlanks) {
    // The second row comes back whole because kAsciiBlanks holds neither \r nor \n, so trimming
    // stops at once.
    struct Case {
        std::string_view text, blanks, both, end;
    } cases[] = {
        {" \ta b\t ", kAsciiBlanks, "a b", " \ta b"},
        {"\r\n x \n", kAsciiBlanks, "\r\n x \n", "\r\n x \n"},
        {"\r\n x \n", kAsciiWhiteSpace, "x", "\r\n x"},
        {"\t x  ", " ", "\t x", "\t x"},
        {" \t ", kAsciiBlanks, "", ""},
        {"", kAsciiBlanks, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TrimAscii(c.text, c.blanks), c.both) << c.text;
        EXPECT_EQ(TrimAsciiEnd(c.text, c.blanks), c.end) << c.text;
    }
}

TEST(Ascii, ReadsHexDigits) {
    EXPECT_EQ(HexDigitValue('0'), 0);
    EXPECT_EQ(HexDigitValue('9'), 9);
    EXPECT_EQ(HexDigitValue('a'), 10);
    EXPECT_EQ(HexDigitValue('F'), 15);
    // Includes the direct neighbours of the digit and letter ranges, and a byte that is negative
    // where char is signed.
    for (char c : {'g', 'G', '/', ':', '@', '`', ' ', '\xC3'}) EXPECT_EQ(HexDigitValue(c), -1) << c;
}

}  // namespace
}  // namespace kelvane
