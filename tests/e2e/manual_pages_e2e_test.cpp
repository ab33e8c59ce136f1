// The manual pages as man shows them: the English one must read on an ASCII
// terminal (cron mail, ssh, minimal systems) and name the heads as the
// program takes them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "heads/head_catalog.h"
#include "support/run_binary.h"
#include "support/temp_tree.h"

namespace kelvane {
namespace {

const std::string kEnglishPage = std::string(KELVANE_SOURCE_DIR) + "/packaging/kelvane.1";

TEST(ManualPages, TheEnglishPageIsAsciiAndFormatsWithoutWarnings) {
    const std::string page = test::ReadWholeFile(kEnglishPage);
    ASSERT_FALSE(page.empty());
    const auto other = std::find_if(page.begin(), page.end(), [](char c) { return c & 0x80; });
    EXPECT_EQ(other, page.end()) << "not ASCII at byte " << (other - page.begin());
    const std::string groff = "/usr/bin/groff";
    if (::access(groff.c_str(), X_OK) != 0) GTEST_SKIP() << "no groff to format the page with";
    test::RunOptions options;
    options.env = {"LANG=C", "PATH=/usr/bin:/bin"};
    const auto r = test::RunBinary(groff, {"-man", "-Tascii", "-ww", "-z", kEnglishPage}, options);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.stdErr, "");
}

// The section of the short names, in either page, lists each of them once
// and no other.
TEST(ManualPages, BothPagesListEveryShortHeadName) {
    std::multiset<std::string> names;
    for (const auto& head : BuildHeadCatalog(CapabilityFlags{})) names.emplace(AsciiHeadName(head));
    const std::pair<std::string, std::string> pages[] = {
        {kEnglishPage, ".SH HEADS"},
        {std::string(KELVANE_SOURCE_DIR) + "/packaging/kelvane.ja.1", ".SH 項目の短い名前"},
    };
    for (const auto& [path, heading] : pages) {
        SCOPED_TRACE(path);
        std::istringstream lines(test::ReadWholeFile(path));
        std::multiset<std::string> listed;
        bool inSection = false;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind(".SH", 0) == 0) inSection = line == heading;
            if (!inSection || line.rfind(".BR ", 0) != 0) continue;
            // .BR name ", " other ", " ... with "\-" for each hyphen.
            std::string words;
            for (std::size_t i = 4; i < line.size(); ++i)
                if (line.compare(i, 2, "\\-") == 0)
                    words += '-', ++i;
                else
                    words += line[i] == '"' || line[i] == ',' || line[i] == '.' ? ' ' : line[i];
            std::istringstream split(words);
            for (std::string word; split >> word;) listed.insert(word);
        }
        EXPECT_EQ(listed, names);
    }
}

}  // namespace
}  // namespace kelvane
