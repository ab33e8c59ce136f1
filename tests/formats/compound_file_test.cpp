/*
 * Builds small compound files in memory, opens them through CompoundFile and checks what its
 * directory lookups and stream reads return. Sample() gives the intact image; the damage tests
 * overwrite single fields in its bytes before opening it, so they depend on its exact sector and
 * entry layout. Errors may surface in three places, on opening the file, on opening a stream or on
 * reading it, and the tests tell the first from the other two. One test reads a real document
 * instead, for streams kept in the mini stream.
 */
#include "formats/compound_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "office_builders.h"

namespace kelvane::formats {
namespace {

using testing::CompoundFileImage;
using testing::PutLe16;
using testing::PutLe32;

// The letters repeat every 23 bytes, which does not divide the sector size: 512 % 23 is 6, so a
// sector read in place of its neighbour shows letters shifted by 6 and the comparison fails.
std::string Pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = char('a' + i % 23);
    return s;
}

// The order matters to the damage tests: entry 0 is the root and child i is entry i + 1, so Alpha
// is entry 1 and Gamma entry 4. Changing the size of a stream or the number of children moves the
// sectors that those tests patch by number.
CompoundFileImage Sample() {
    CompoundFileImage image;
    image.children = {
        {"Alpha", false, Pattern(1200)},  // sectors 3 to 5 (the directory takes 1 and 2)
        {"beta", false, ""},
        {"Macros", true, ""},
        {"Gamma", false, Pattern(30)}};  // sector 6
    return image;
}

using testing::Opened;

TEST(CompoundFile, FindsEntriesWithoutRegardToCaseAndReadsStreams) {
    Opened f(Sample().Build());
    auto cf = CompoundFile::Open(f.source);
    ASSERT_TRUE(cf.ok()) << cf.error().description;
    auto children = cf->Children(cf->Root());
    ASSERT_EQ(children.size(), 4u);
    EXPECT_EQ(children[0].name, "Alpha");
    EXPECT_EQ(children[2].type, CompoundObjectType::Storage);

    auto alpha = cf->FindChild(cf->Root(), "ALPHA");
    ASSERT_TRUE(alpha);
    auto stream = cf->OpenStream(*alpha);
    ASSERT_TRUE(stream.ok());
    EXPECT_EQ(stream->ReadAll(1 << 20).value(), Pattern(1200));
    char across[10];  // spans the two sectors
    // Bytes 505 to 514: seven from Alpha's first sector and three from its second, which is
    // reached through the chain.
    ASSERT_TRUE(stream->ReadAt(505, across, sizeof across));
    EXPECT_EQ(std::string(across, 10), Pattern(1200).substr(505, 10));
    // 1195 + 10 is 1205, five more than the stream has; the read fails as a whole instead of
    // returning the five bytes that exist.
    EXPECT_FALSE(stream->ReadAt(1195, across, sizeof across));  // past the stream's end
    EXPECT_FALSE(stream->ReadAll(1199).ok());                   // over the caller's limit

    auto beta = cf->OpenStream(*cf->FindChild(cf->Root(), "beta"));
    ASSERT_TRUE(beta.ok());
    EXPECT_EQ(beta->ReadAll(10).value(), "");
    EXPECT_FALSE(cf->OpenStream(*cf->FindChild(cf->Root(), "macros")).ok());  // a storage
    EXPECT_FALSE(cf->FindChild(cf->Root(), "Delta"));
}

TEST(CompoundFile, ReadsVersion4FilesWith4096ByteSectors) {
    CompoundFileImage image = Sample();
    image.version4 = true;
    image.children[0].data = Pattern(9000);  // three sectors
    Opened f(image.Build());
    auto cf = CompoundFile::Open(f.source);
    ASSERT_TRUE(cf.ok()) << cf.error().description;
    auto stream = cf->OpenStream(*cf->FindChild(cf->Root(), "alpha"));
    ASSERT_TRUE(stream.ok());
    EXPECT_EQ(stream->ReadAll(1 << 20).value(), Pattern(9000));
    EXPECT_EQ(cf->OpenStream(*cf->FindChild(cf->Root(), "Gamma"))->ReadAll(100).value(),
              Pattern(30));
}

TEST(CompoundFile, DamageGivesErrorsNeverHangsOrStrayReads) {
    const uint32_t kEnd = CompoundFileImage::kEnd;
    // Each damage function edits a fresh copy of the image, so the cases do not build on one
    // another.
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        bool opens;       // the file still opens
        bool alphaReads;  // and "Alpha" still reads
    };
    const Case cases[] = {
        {"intact", [](std::string&) {}, true, true},
        {"chain loops back",
         [](std::string& b) { PutLe32(b, CompoundFileImage::FatEntryOffset(4), 3); }, true, false},
        {"chain points to itself",
         [](std::string& b) { PutLe32(b, CompoundFileImage::FatEntryOffset(3), 3); }, true, false},
        {"chain leaves the file",
         [](std::string& b) { PutLe32(b, CompoundFileImage::FatEntryOffset(3), 5000); }, true,
         false},
        {"chain ends early",
         [=](std::string& b) { PutLe32(b, CompoundFileImage::FatEntryOffset(3), kEnd); }, true,
         false},
        {"start sector past the file",
         [](std::string& b) { PutLe32(b, CompoundFileImage::EntryOffset(1) + 116, 0xFFFFFFF0); },
         true, false},
        {"size beyond the file",
         [](std::string& b) { PutLe32(b, CompoundFileImage::EntryOffset(1) + 120, 0x7FFFFFFF); },
         true, false},
        {"directory chain loops",
         [](std::string& b) { PutLe32(b, CompoundFileImage::FatEntryOffset(1), 1); }, false, false},
        {"FAT count absurd", [](std::string& b) { PutLe32(b, 44, 0xFFFFFFFF); }, true, true},
        {"DIFAT chain loops",
         [](std::string& b) {
             // The header lists 109 FAT sectors and a DIFAT sector of 512 bytes another 127,
             // together 236. A count of 300 therefore forces the reader to follow the link to a
             // next DIFAT sector.
             PutLe32(b, 44, 300);  // more FAT sectors than the header and one DIFAT sector hold
             PutLe32(b, 68, 6);    // DIFAT in sector 6 (Gamma), pointing to itself
             std::string d;
             for (int i = 0; i < 127; ++i) d += testing::Le32(0);
             d += testing::Le32(6);
             // The header fills the first 512 bytes, so sector n starts at 512 * (n + 1) and
             // sector 6 at 512 * 7. The replacement is exactly one sector: 127 entries and the
             // link, 128 * 4 bytes.
             b.replace(512 * 7, 512, d);
             // Without this padding the count would exceed what the file can hold, and the next
             // case shows that such a file still opens; the loop would then not be what is tested.
             b.append(300 * 512, '\0');  // room for them
         },
         false, false},
        {"more FAT sectors claimed than the file holds",
         [](std::string& b) { PutLe32(b, 44, 200); }, true, true},
        {"signature", [](std::string& b) { b[0] = 'X'; }, false, false},
        {"byte order", [](std::string& b) { PutLe16(b, 28, 0xFEFF); }, false, false},
        {"sector size", [](std::string& b) { PutLe16(b, 30, 10); }, false, false},
        {"root is not a root",
         [](std::string& b) { b[CompoundFileImage::EntryOffset(0) + 66] = 2; }, false, false},
        {"cut inside the directory", [](std::string& b) { b.resize(700); }, false, false},
        {"cut inside Alpha", [](std::string& b) { b.resize(512 * 5 + 100); }, true, false},
        {"header only", [](std::string& b) { b.resize(512); }, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = Sample().Build();
        c.damage(bytes);
        Opened f(bytes);
        auto cf = CompoundFile::Open(f.source);
        ASSERT_EQ(cf.ok(), c.opens);
        // The file was rightly refused, so there is no directory to search.
        if (!cf) continue;
        auto alpha = cf->FindChild(cf->Root(), "Alpha");
        // Even where Alpha's chain, start or size is damaged, its name must still be found; only
        // the data is lost.
        ASSERT_TRUE(alpha);
        auto stream = cf->OpenStream(*alpha);
        // The damage may be noticed when the stream is opened or only while it is read; either
        // counts as a refusal.
        const bool reads = stream.ok() && stream->ReadAll(1 << 20).ok();
        EXPECT_EQ(reads, c.alphaReads);
    }
}

TEST(CompoundFile, DirectoryTreeCyclesEndTheWalk) {
    std::string bytes = Sample().Build();
    // Gamma's right sibling leads back to Alpha; Alpha's left to Gamma too.
    PutLe32(bytes, CompoundFileImage::EntryOffset(4) + 72, 1);
    // In a directory entry, offset 68 holds the left sibling, 72 the right sibling and 76 the
    // child.
    PutLe32(bytes, CompoundFileImage::EntryOffset(1) + 68, 4);
    // beta names the root as its child and Macros an entry past the directory.
    PutLe32(bytes, CompoundFileImage::EntryOffset(2) + 72, 0);
    PutLe32(bytes, CompoundFileImage::EntryOffset(3) + 76, 999);
    Opened f(bytes);
    auto cf = CompoundFile::Open(f.source);
    ASSERT_TRUE(cf.ok());
    auto children = cf->Children(cf->Root());
    // An upper bound, because the broken links decide how many entries stay reachable; more than
    // four would mean that an entry was returned twice or the root was listed as its own child.
    EXPECT_LE(children.size(), 4u);
    EXPECT_TRUE(cf->FindChild(cf->Root(), "Alpha"));
    auto macros = cf->FindChild(cf->Root(), "Macros");
    ASSERT_FALSE(macros);  // cut off with beta's broken link
}

TEST(CompoundFile, ReadsSmallStreamsFromTheMiniStream) {
    // Real documents keep their property sets in the mini stream.
    std::ifstream in(std::string(KELVANE_FIXTURES) + "/ole/poi_TestMickey.doc", std::ios::binary);
    Opened f(std::string(std::istreambuf_iterator<char>(in), {}));
    auto cf = CompoundFile::Open(f.source);
    ASSERT_TRUE(cf.ok());
    auto summary = cf->FindChild(cf->Root(), "\005SummaryInformation");
    ASSERT_TRUE(summary);
    // Guards the fixture: streams below 4096 bytes are stored in the mini stream, so a larger one
    // would be read from ordinary sectors and this test would prove nothing.
    EXPECT_LT(summary->size, 4096u);
    auto stream = cf->OpenStream(*summary);
    ASSERT_TRUE(stream.ok());
    auto bytes = stream->ReadAll(1 << 20);
    ASSERT_TRUE(bytes.ok());
    ASSERT_GE(bytes->size(), 2u);
    // A property set begins with the byte order mark 0xFFFE, stored low byte first, so these two
    // bytes show that the read landed at the stream's real start.
    EXPECT_EQ(uint8_t(bytes.value()[0]), 0xFE);
    EXPECT_EQ(uint8_t(bytes.value()[1]), 0xFF);
    EXPECT_TRUE(cf->FindChild(cf->Root(), "WordDocument"));
}

}  // namespace
}  // namespace kelvane::formats
