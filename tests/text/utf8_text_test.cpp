/*
 * Checks the conversions between UTF-8 and UTF-32 and the handling of malformed bytes, which
 * differs by function: Utf8ToUtf32 keeps them as escapes that Utf32ToUtf8 turns back,
 * AppendValidUtf8 replaces them, and DecodeUtf8 reports length 0.
 */
#include "text/utf8_text.h"

#include <gtest/gtest.h>

namespace kelvane::text {
namespace {

TEST(Utf8ToUtf32, DecodesCharactersAndKeepsBrokenBytes) {
    EXPECT_EQ(Utf8ToUtf32("aé表😀"), (std::u32string{U'a', 0xE9, 0x8868, 0x1F600}));
    // Stray, overlong and surrogate sequences become one escape per byte.
    EXPECT_EQ(
        Utf8ToUtf32("\xFF"
                    "a\xC0\xAF\xED\xA0\x80\xE3\x81"),
        (std::u32string{0xDCFF, U'a', 0xDCC0, 0xDCAF, 0xDCED, 0xDCA0, 0xDC80, 0xDCE3, 0xDC81}));
    // An escape is 0xDC00 plus the byte, so 0xFF becomes 0xDCFF and comes back as 0xFF. The
    // literals are split before "a" because a hex escape would otherwise take that letter as
    // another digit.
    for (const std::string text : {"aé表😀",
                                   "\xFF"
                                   "a\xC0\xAF\xED\xA0\x80\xE3\x81",
                                   "", "x\xF5\x80"})
        EXPECT_EQ(Utf32ToUtf8(Utf8ToUtf32(text)), text);
    // Code points that UTF-8 cannot carry give the replacement character.
    EXPECT_EQ(Utf32ToUtf8(std::u32string{0xD800, 0x110000}), "\uFFFD\uFFFD");
}

TEST(AppendValidUtf8, ReplacesEachBrokenByteAndKeepsTheRest) {
    const struct {
        std::string_view bytes;
        std::string_view valid;
    } cases[] = {
        {"aé表😀", "aé表😀"},
        {"\xFF\xFE", "\uFFFD\uFFFD"},
        // A character cut short is one replacement per byte, and what
        // follows it is kept.
        {"x\xE3\x81"
         "a",
         "x\uFFFD\uFFFD"
         "a"},
        {"\xC0\xAF\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},  // overlong, surrogate
        {"", ""},
    };
    for (const auto& c : cases) {
        // Starts non-empty to show that the text is appended and what was there is kept.
        std::string out = "<";
        AppendValidUtf8(out, c.bytes);
        EXPECT_EQ(out, "<" + std::string(c.valid)) << testing::PrintToString(c.bytes);
    }
}

TEST(DecodeUtf8, TellsWellFormedCharactersFromBrokenOnes) {
    // The valid rows sit at the limits of each length, and broken ones lie just past them: C1 BF
    // would give 0x7F, which fits one byte, and F4 90 80 80 would give 0x110000.
    struct Case {
        std::string_view bytes;
        std::size_t length;
        char32_t cp;
    } cases[] = {
        {"a", 1, U'a'},
        {"\xC2\x80", 2, 0x80},
        {"\xDF\xBF", 2, 0x7FF},
        {"\xE0\xA0\x80", 3, 0x800},
        {"\xEF\xBF\xBF", 3, 0xFFFF},
        {"\xF0\x90\x80\x80", 4, 0x10000},
        {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
        {"\xC1\xBF", 0, 0},          // overlong
        {"\xE0\x9F\xBF", 0, 0},      // overlong
        {"\xED\xA0\x80", 0, 0},      // surrogate
        {"\xF4\x90\x80\x80", 0, 0},  // above U+10FFFF
        {"\xF5\x80\x80\x80", 0, 0},
        {"\x80", 0, 0},
        {"\xE3\x81", 0, 0},  // cut short
        {"\xE3\x81"
         "a",
         0, 0},
    };
    for (const auto& c : cases) {
        char32_t cp = 0;
        EXPECT_EQ(DecodeUtf8(c.bytes, 0, cp), c.length) << testing::PrintToString(c.bytes);
        if (c.length != 0) {
            EXPECT_EQ(cp, c.cp);
        }
        // Each well-formed row is exactly one character, so its length equals its size; the broken
        // rows are not empty, so their 0 never does.
        EXPECT_EQ(IsValidUtf8(c.bytes), c.length == c.bytes.size());
    }
}

}  // namespace
}  // namespace kelvane::text
