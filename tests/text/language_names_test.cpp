/*
 * Checks the Japanese name given for a 16-bit language identifier, with empty text for an unknown
 * one.
 */
#include "text/language_names.h"

#include <gtest/gtest.h>

namespace kelvane::text {
namespace {

TEST(LanguageNames, JapaneseNamesOfLanguageIdentifiers) {
    // The low ten bits select the language and the upper six the sublanguage: 0x0409 and 0x0809
    // share language 9 but have sublanguages 1 and 2.
    struct Case {
        uint16_t id;
        const char* name;
    } cases[] = {
        {0x0411, "日本語"},
        {0x0409, "英語 (米国)"},
        {0x0809, "英語 (英国)"},
        {0x0804, "中国語 (簡体字、中国)"},
        {0x0404, "中国語 (繁体字、台湾)"},
        {0x0412, "韓国語 (韓国)"},
        {0x0407, "ドイツ語 (ドイツ)"},
        {0x040C, "フランス語 (フランス)"},
        {0x0000, "言語ニュートラル"},
        {0x0009, "英語"},  // neutral sublanguage: the bare language
        {0x0011, "日本語"},
        {0x0C11, ""},  // unknown sublanguage of a known language
        {0x007F, ""},
        {0xFFFF, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(LanguageName(c.id), c.name) << std::hex << c.id;
}

}  // namespace
}  // namespace kelvane::text
