/*
 * Tests the reader that extracts a version resource from PE files and the queries that run on the
 * extracted block. Fixture files cover real images: Block loads one and the tests query the bytes
 * it returns. For shapes that need exact control, Node trees are serialized by Build and passed
 * straight to the queries, with wrong lengths where a test wants damage. The last test cuts a real
 * file at many points to exercise both stages together.
 */
#include "formats/pe_version.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "heads/format_files.h"

namespace kelvane::formats {
namespace {

std::string Fixture(const std::string& name) {
    return std::string(KELVANE_FIXTURES) + "/pe/" + name;
}

// A file that cannot be opened yields an empty vector, so callers must check for that. The stream
// buffer iterators keep whitespace bytes, which formatted reading would skip.
std::vector<uint8_t> Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> Block(const std::string& name) {
    auto block = ReadVersionBlockFile(Fixture(name));
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. After a failure the caller carries on with an empty block.
    EXPECT_TRUE(block.ok()) << name;
    return block ? block.value() : std::vector<uint8_t>{};
}

// A version tree node: wLength, wValueLength, wType, key, value, children.
struct Node {
    std::string key{};
    std::vector<uint8_t> value{};  // raw bytes
    // Sets wType to 1 and makes wValueLength count 16-bit characters instead of bytes.
    bool text = false;
    std::vector<Node> children{};
    // Added to the true length after the node is built, so the bytes stay intact and only the
    // header field is wrong.
    int lengthDelta = 0;  // to write a wrong wLength
};

void Pad4(std::vector<uint8_t>& b) {
    while (b.size() % 4) b.push_back(0);
}
void Put16(std::vector<uint8_t>& b, std::size_t at, uint16_t v) {
    b[at] = v & 0xFF;
    b[at + 1] = v >> 8;
}

// Children are built on their own and padded relative to their own start. That holds in the whole
// block because each child is placed at a multiple of four. Padding between children counts in the
// parent's length, not in the child's.
std::vector<uint8_t> Build(const Node& n) {
    // Reserves the three header fields; they are written last, once the size is known.
    std::vector<uint8_t> b(6, 0);
    for (char c : n.key) {
        b.push_back(static_cast<uint8_t>(c));
        b.push_back(0);
    }
    b.push_back(0);
    b.push_back(0);
    Pad4(b);
    b.insert(b.end(), n.value.begin(), n.value.end());
    for (const auto& c : n.children) {
        Pad4(b);
        auto child = Build(c);
        b.insert(b.end(), child.begin(), child.end());
    }
    Put16(b, 0, static_cast<uint16_t>(static_cast<int>(b.size()) + n.lengthDelta));
    // A text value of 10 bytes is stored as length 5, a binary one as 10.
    Put16(b, 2, static_cast<uint16_t>(n.text ? n.value.size() / 2 : n.value.size()));
    Put16(b, 4, n.text ? 1 : 0);
    return b;
}

// Unlike the key handling in Build, the terminator here becomes part of the value and is counted
// in its length.
std::vector<uint8_t> Wide(const std::string& ascii) {
    std::vector<uint8_t> out;
    for (char c : ascii) {
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(0);
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

TEST(PeVersion, FindsTheVersionBlockOfPe32AndPe32Plus) {
    // exiftool_EXE.exe is an i386 PE32 image, the generated ones x86-64 PE32+.
    for (const char* name :
         {"exiftool_EXE.exe", "ja_debug_prerelease.exe", "en_release_1252.dll"}) {
        auto block = Block(name);
        auto fixed = QueryFixedFileInfo(block);
        // Fatal, because the next line dereferences the result.
        ASSERT_TRUE(fixed) << name;
        EXPECT_EQ(fixed->signature, 0xFEEF04BDu) << name;
    }
    auto fixed = QueryFixedFileInfo(Block("ja_debug_prerelease.exe"));
    // Each half holds two 16-bit parts, high word first, so this and the next value together read
    // as 1.2.3.4.
    EXPECT_EQ(fixed->fileVersionMS, 0x00010002u);
    EXPECT_EQ(fixed->fileVersionLS, 0x00030004u);
    EXPECT_EQ(fixed->productVersionMS, 0x00050006u);
    EXPECT_EQ(fixed->fileFlagsMask, 0x3Fu);
    // The debug bit 1 and the prerelease bit 2 together.
    EXPECT_EQ(fixed->fileFlags, 0x3u);
    EXPECT_EQ(fixed->fileOS, 0x40004u);
    EXPECT_EQ(fixed->fileType, 1u);
}

// The path ending in "/pe" is the fixture directory itself, so a path that is not a regular file
// must fail too, without throwing.
TEST(PeVersion, FailsForFilesWithoutAVersionResource) {
    for (const std::string& path :
         {Fixture("no_version.exe"), Fixture("penet_filezilla_dll_without_Version.dll"),
          Fixture("MANIFEST.tsv"), std::string(KELVANE_FIXTURES) + "/pe", Fixture("missing.exe")})
        EXPECT_FALSE(ReadVersionBlockFile(path).ok()) << path;
}

TEST(PeVersion, AnswersSubBlockQueries) {
    auto ja = Block("ja_debug_prerelease.exe");
    EXPECT_EQ(QueryVersionString(ja, "\\StringFileInfo\\041104B0\\CompanyName"), "株式会社テスト");
    EXPECT_EQ(QueryVersionString(ja, "\\StringFileInfo\\040904E4\\CompanyName"),
              "Fixture Corp (English table)");
    // Keys match regardless of case; the leading separator is optional.
    EXPECT_EQ(QueryVersionString(ja, "stringfileinfo\\041104b0\\companyname"), "株式会社テスト");
    EXPECT_EQ(QueryVersionString(ja, "\\StringFileInfo\\041104B0\\Assembly Version"), "9.8.7.6");
    EXPECT_FALSE(QueryVersionString(ja, "\\StringFileInfo\\041104B0\\Comments"));
    // A prefix of an existing key must not match; keys are compared whole.
    EXPECT_FALSE(QueryVersionString(ja, "\\StringFileInfo\\041104B0\\CompanyNam"));
    // CompanyName exists in other tables of this block, but a query must not fall back to them.
    EXPECT_FALSE(QueryVersionString(ja, "\\StringFileInfo\\04090000\\CompanyName"));

    // A translation has the language in its low word and the code page in its high word, the
    // reverse of the table key 041104B0.
    EXPECT_EQ(QueryTranslations(ja), (std::vector<uint32_t>{0x04B00411}));
    EXPECT_EQ(QueryTranslations(Block("trans_fallback.exe")),
              (std::vector<uint32_t>{0x04B00411, 0x04E40409}));
    // A missing translation is reported as no result, not as an empty list.
    EXPECT_FALSE(QueryTranslations(Block("no_translation.exe")));
    // .NET assemblies carry a language-neutral translation.
    EXPECT_EQ(QueryTranslations(Block("penet_NetFrameworkConsole.exe")),
              (std::vector<uint32_t>{0x04B00000}));
}

TEST(PeVersion, StringsStopAtTheirLengthOrFirstNul) {
    std::vector<uint8_t> early = Wide("ab");
    // Inserted before the terminator, so the stored length covers five characters while the text
    // must end after two.
    early.insert(early.end() - 2, {0, 0, 'c', 0});  // "ab\0c\0"
    Node root{"VS_VERSION_INFO",
              {},
              false,
              {{"StringFileInfo",
                {},
                true,
                {{"040904E4",
                  {},
                  true,
                  {{"Early", early, true}, {"Empty", Wide(""), true}, {"Bare", {}, true}}}}}}};
    auto block = Build(root);
    EXPECT_EQ(QueryVersionString(block, "\\StringFileInfo\\040904E4\\Early"), "ab");
    EXPECT_EQ(QueryVersionString(block, "\\StringFileInfo\\040904E4\\Empty"), "");
    // Found with no value at all still succeeds, with the empty text.
    EXPECT_EQ(QueryVersionString(block, "\\StringFileInfo\\040904E4\\Bare"), "");
    // No fixed record in this tree.
    EXPECT_FALSE(QueryFixedFileInfo(block));
}

TEST(PeVersion, DamagedTreesGiveNoValueAndNoOverread) {
    Node good{"CompanyName", Wide("X"), true};
    // Each tree is queried for "\A". The sibling "CompanyName" in the short child case shows
    // whether the walk went on past the bad node.
    struct Case {
        const char* what;
        Node node;
    } cases[] = {
        // A child whose length runs past its parent is cut to the parent.
        {"long child", {"VS_VERSION_INFO", {}, false, {{"A", Wide("value"), true, {}, 400}}}},
        // wLength below the node header stops the walk.
        {"short child", {"VS_VERSION_INFO", {}, false, {{"A", {}, false, {}, -12}, good}}},
        // A value length far beyond the node.
        {"long value", {"VS_VERSION_INFO", {}, false, {{"A", std::vector<uint8_t>(8, 'x'), true}}}},
    };
    for (auto& c : cases) {
        auto block = Build(c.node);
        // The root takes 6 header bytes, 30 for its 15-character key and 2 for the terminator,
        // padded from 38 to 40. The child starts there and its wValueLength is 2 bytes further on.
        // It is patched here because Build writes the true length.
        if (std::string(c.what) == "long value") Put16(block, 40 + 2, 0xFFFF);
        // Finding a value and finding none are both accepted; what counts is that a returned value
        // ends inside the block.
        auto v = QueryVersionValue(block, "\\A");
        if (v) {
            EXPECT_LE(v->bytes.data() + v->bytes.size(), block.data() + block.size()) << c.what;
        }
        (void)QueryVersionString(block, "\\A");
        // In the short child case, "A" is 12 bytes long and its delta of -12 makes wLength 0, so
        // the valid sibling behind it must stay out of reach.
        EXPECT_FALSE(QueryVersionString(block, "\\CompanyName")) << c.what;
    }
    // A key without its NUL at the very end of the block.
    std::vector<uint8_t> noNul = {12, 0, 0, 0, 0, 0, 'V', 0, 'S', 0, '_', 0};
    EXPECT_FALSE(QueryVersionValue(noNul, "\\"));
    EXPECT_FALSE(QueryVersionValue({}, "\\"));
}

TEST(PeVersion, EveryTruncationOfARealFileIsRefusedOrReadSafely) {
    auto bytes = Slurp(Fixture("ja_debug_prerelease.exe"));
    ASSERT_FALSE(bytes.empty());
    int found = 0;
    // The odd step moves the cuts through all alignments instead of hitting aligned positions
    // only.
    for (std::size_t n = 0; n <= bytes.size(); n += 61) {
        MemoryByteSource src(std::span<const uint8_t>(bytes).first(n));
        auto block = ReadVersionBlock(src);
        if (!block) continue;
        ++found;
        (void)QueryVersionString(block.value(), "\\StringFileInfo\\041104B0\\CompanyName");
        (void)QueryFixedFileInfo(block.value());
    }
    // The loop reaches the full size only if that is a multiple of 61, so the whole file is
    // checked separately.
    MemoryByteSource whole(bytes);
    EXPECT_TRUE(ReadVersionBlock(whole).ok());
    // Shows that the loop got as far as the queries at least once.
    EXPECT_GT(found, 0);
}

}  // namespace
}  // namespace kelvane::formats
