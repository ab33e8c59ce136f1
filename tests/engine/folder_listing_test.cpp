#include "engine/folder_listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/list_rules.h"
#include "support/temp_tree.h"

namespace kelvane {
namespace {

using test::TempTree;

std::vector<std::string> Names(const os::EntryList& entries) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < entries.Count(); ++i) out.emplace_back(entries.Name(i));
    return out;
}

// The folder's entries as the patterns list them.
std::vector<std::string> Listed(const std::string& folder, const std::vector<std::string>& patterns,
                                const ListingPlace& where = {}) {
    os::EntryList out;
    EXPECT_TRUE(ListFolder(folder, IncludePatterns(patterns), {}, out, where));
    return Names(out);
}

TEST(ListRules, TheAttributeWordOfEachKindOfEntry) {
    using K = os::EntryKind;
    const auto status = [](K kind, bool link, bool writable) {
        os::EntryStatus s;
        s.kind = kind;
        s.isSymlink = link;
        s.ownerCanWrite = writable;
        return s;
    };
    struct Case {
        os::EntryStatus status;
        const char* name;
        uint32_t attributes;
    } cases[] = {
        {status(K::File, false, true), "a.txt", os::kAttrArchive},
        {status(K::File, false, true), ".profile", os::kAttrArchive | os::kAttrHidden},
        {status(K::File, false, false), "locked", os::kAttrArchive | os::kAttrReadOnly},
        {status(K::Directory, false, true), "dir", os::kAttrDirectory},
        {status(K::Directory, false, true), ".", os::kAttrDirectory},
        {status(K::Directory, false, true), "..", os::kAttrDirectory},
        {status(K::Directory, false, true), "...", os::kAttrDirectory | os::kAttrHidden},
        {status(K::Special, false, true), "pipe", os::kAttrSystem},
        {status(K::Directory, true, true), "to-dir", os::kAttrDirectory | os::kAttrReparsePoint},
        {status(K::File, true, false), ".l",
         os::kAttrArchive | os::kAttrReparsePoint | os::kAttrReadOnly | os::kAttrHidden},
    };
    for (const auto& c : cases) EXPECT_EQ(AttributesOf(c.status, c.name), c.attributes) << c.name;
    os::EntryStatus compressed = status(K::File, false, true);
    compressed.compressed = compressed.encrypted = true;
    EXPECT_EQ(AttributesOf(compressed, "z"),
              os::kAttrArchive | os::kAttrCompressed | os::kAttrEncrypted);
    // A directory has no size; a file its own.
    os::EntryStatus dir = status(K::Directory, false, true);
    dir.size = 4096;
    os::DirEntry e;
    FillEntry(dir, "d", e);
    EXPECT_EQ(e.Size(), 0u);
    dir.kind = K::File;
    FillEntry(dir, "f", e);
    EXPECT_EQ(e.Size(), 4096u);
}

// Letters outside ASCII match regardless of case too, as the locale folds them.
TEST(ListRules, WildcardsFoldLettersByTheLocale) {
    EXPECT_TRUE(WildcardMatch("*é.txt", "CAFÉ.TXT"));
    EXPECT_TRUE(WildcardMatch("ä?", "Äb"));
    EXPECT_FALSE(WildcardMatch("ä?", "Ä"));
    EXPECT_TRUE(WildcardMatch("*.*", "README"));
    EXPECT_FALSE(WildcardMatch("", "a"));
}

// Pattern by pattern, each pattern's matches sorted among themselves; an
// entry two patterns take comes twice, "." and ".." where a pattern takes
// them.
TEST(FolderListing, SplitsOneReadByPatternInTheirOrder) {
    TempTree t;
    for (const char* n : {"b.txt", "A.TXT", "c.a", "d", "B.a"}) t.File(n);
    const std::string folder = t.Root() + "/";
    struct Case {
        std::vector<std::string> patterns;
        std::vector<std::string> listed;
    } cases[] = {
        {{"*.txt", "*.TXT"}, {"A.TXT", "b.txt", "A.TXT", "b.txt"}},
        {{"*.a", "*"}, {"B.a", "c.a", ".", "..", "A.TXT", "B.a", "b.txt", "c.a", "d"}},
        {{"d", "*.none", "?.txt"}, {"d", "A.TXT", "b.txt"}},
        {{"..", "."}, {"..", "."}},
        {{"", "*.A"}, {"B.a", "c.a"}},
        {{"", ""}, {}},
        {{}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Listed(folder, c.patterns), c.listed);
    // Outside ASCII the runs sort by the upper case all the same.
    t.File("é.txt");
    t.File("E.txt");
    EXPECT_EQ(Listed(folder, {"*.TXT", "e*"}),
              (std::vector<std::string>{"A.TXT", "b.txt", "E.txt", "é.txt", "E.txt"}));
}

TEST(FolderListing, TheKeepFilterSeesEachEntryOnceWhateverThePatterns) {
    TempTree t;
    for (const char* n : {"a.txt", "b.txt", "c.log"}) t.File(n);
    std::vector<std::string> seen;
    const EntryFilter keep = [&](const os::DirEntry& e) {
        seen.push_back(e.name);
        return e.name != "b.txt";
    };
    os::EntryList out;
    ASSERT_TRUE(ListFolder(t.Root() + "/", IncludePatterns({"*.txt", "*", "a*"}), keep, out, {}));
    EXPECT_EQ(Names(out),
              (std::vector<std::string>{"a.txt", ".", "..", "a.txt", "c.log", "a.txt"}));
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{".", "..", "a.txt", "b.txt", "c.log"}));
}

// A folder read whole is listed from what was read: the folder is not read
// again (it is gone by then).
TEST(FolderListing, AFolderReadWholeIsListedWithoutReadingItAgain) {
    TempTree t;
    for (const char* n : {"x.txt", "y.TXT", "z"}) t.File("f/" + std::string(n));
    FolderRead read;
    const os::FolderPlace place{nullptr, true};
    ASSERT_TRUE(ReadFolderWhole(t.Path("f/"), ListingPlace{place}, read));
    std::filesystem::remove_all(t.Path("f"));
    os::EntryList out;
    ASSERT_TRUE(ListIncluded(read, IncludePatterns({"*.txt", "?"}), {}, out));
    EXPECT_EQ(Names(out), (std::vector<std::string>{"x.txt", "y.TXT", ".", "z"}));
    EXPECT_TRUE(out.IsDirectory(2));
    EXPECT_EQ(out.Size(0), 0u);
}

// Past its first 4,096 entries a folder's queries go in parts, each
// querying an entry that some pattern takes once, whichever patterns take
// it; a part that finds another folder in its place fails as gone.
TEST(FolderListing, ALargeFolderIsQueriedInPartsOnce) {
    TempTree t;
    const std::string folder = t.Folder("big") + "/";
    for (int i = 0; i < 10000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "n%05d", i);
        t.File("big/" + std::string(name), std::string(std::size_t(i % 3), 'x'));
    }
    // Every name, and the names a pattern takes: 10,002 and 10,000 queried,
    // 4,096 on the caller's thread and the rest in two parts.
    for (const auto& [pattern, run] : {std::pair{"*", 10002u}, std::pair{"n*", 10000u}}) {
        std::size_t calls = 0, parts = 0;
        const ParallelParts counting = [&](std::size_t n, const PartBody& body) {
            ++calls, parts += n;
            for (std::size_t i = n; i-- > 0;) body(i);  // in any order
        };
        os::EntryList out;
        ASSERT_TRUE(ListFolder(folder, IncludePatterns({pattern, pattern}), {}, out,
                               ListingPlace{{}, {}, counting}));
        EXPECT_EQ(calls, 1u);
        EXPECT_EQ(parts, 2u);
        ASSERT_EQ(out.Count(), 2 * run);
        for (std::size_t i = run - 10000; i < run; ++i) {
            ASSERT_EQ(out.Name(i), out.Name(i + run));
            ASSERT_EQ(out.Size(i), uint64_t(std::stoi(std::string(out.Name(i).substr(1))) % 3));
        }
    }
    // Parts on threads of their own, as the run's executor runs them: the
    // same list as on one thread.
    const ParallelParts threads = [](std::size_t n, const PartBody& body) {
        std::vector<std::thread> started;
        for (std::size_t i = 0; i < n; ++i) started.emplace_back(body, i);
        for (auto& thread : started) thread.join();
    };
    os::EntryList serial, parallel;
    ASSERT_TRUE(ListFolder(folder, IncludePatterns({"n*1", "*"}), {}, serial));
    ASSERT_TRUE(ListFolder(folder, IncludePatterns({"n*1", "*"}), {}, parallel,
                           ListingPlace{{}, {}, threads}));
    ASSERT_EQ(parallel.Count(), serial.Count());
    for (std::size_t i = 0; i < serial.Count(); ++i) {
        ASSERT_EQ(parallel.Name(i), serial.Name(i));
        ASSERT_EQ(parallel.Size(i), serial.Size(i));
        ASSERT_EQ(parallel.Attributes(i), serial.Attributes(i));
    }
    const ParallelParts swapping = [&](std::size_t n, const PartBody& body) {
        std::filesystem::rename(t.Path("big"), t.Path("old"));
        std::filesystem::create_directory(t.Path("big"));
        for (std::size_t i = 0; i < n; ++i) body(i);
    };
    os::EntryList none;
    auto gone =
        ListFolder(folder, IncludePatterns({"*"}), {}, none, ListingPlace{{}, {}, swapping});
    ASSERT_FALSE(gone);
    EXPECT_TRUE(gone.error().Is(SystemCause::Gone));
    EXPECT_TRUE(none.Empty());
}

// 2,000 patterns over thousands of names are millions of matches: a cancel
// is heard among them, and the listing gives up at once.
TEST(FolderListing, ACancelIsHeardWhileMatching) {
    TempTree t;
    for (int i = 0; i < 3000; ++i) t.File("f" + std::to_string(i));
    std::vector<std::string> patterns;
    for (int i = 0; i < 2000; ++i) patterns.push_back("?*.q" + std::to_string(i));
    const IncludePatterns many(patterns);
    std::atomic<bool> cancel{true};
    os::EntryList out;
    ListingPlace where;
    where.cancel = &cancel;
    auto listed = ListFolder(t.Root() + "/", many, {}, out, where);
    ASSERT_FALSE(listed);
    EXPECT_TRUE(os::IsCancelled(listed.error()));
    EXPECT_TRUE(out.Empty());
    cancel = false;
    EXPECT_TRUE(ListFolder(t.Root() + "/", many, {}, out, where));
    EXPECT_TRUE(out.Empty());
}

// Every field a row reads of each listed entry, one line an entry.
std::vector<std::string> Rows(const os::EntryList& entries) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < entries.Count(); ++i) {
        const os::DirEntry e = entries.At(i);
        out.push_back(e.name + " " + std::to_string(e.attributes) + " " + std::to_string(e.Size()) +
                      " " + std::to_string(e.lastWriteTime) + " " + std::to_string(e.creationTime) +
                      " " + std::to_string(e.mode) + " " + std::to_string(e.allocatedBytes) +
                      (e.isSymlink ? " link" : ""));
    }
    return out;
}

// The read a counting scan keeps of folder (a subfolder of the walk).
// The scan's read of folder, kept and given back as the listing takes it.
std::optional<KeptRead> ScanRead(const std::string& folder) {
    std::vector<os::DirEntry> subfolders;
    os::FolderCounts counts;
    ScanReads reads(std::size_t(1) << 20);
    const auto keep = [&](KeptRead& read) { EXPECT_TRUE(reads.Keep(1, read)); };
    EXPECT_TRUE(FindSubfolders(folder, subfolders, counts, os::FolderPlace{}, keep));
    return reads.Take(1);
}

// What the scan kept lists as a fresh read of the subfolder does, for any
// patterns and filter: hidden names, dots, links, subfolders, exclusions.
TEST(ScanReads, AKeptReadListsAsAFreshRead) {
    TempTree t;
    for (const char* n : {"b.txt", "A.TXT", ".hidden", ".h.txt", "c.log", "sub/x"})
        t.File("f/" + std::string(n), "bytes");
    t.Symlink("f/link", "b.txt");
    t.Symlink("f/nowhere", "missing");
    t.SetTimes("f/c.log", 1000, 2000);
    const std::string folder = t.Path("f") + "/";
    const EntryFilter notTxt = [](const os::DirEntry& e) {
        return e.name.size() < 4 || e.name.substr(e.name.size() - 4) != ".txt";
    };
    struct Case {
        std::vector<std::string> patterns;
        EntryFilter keep;
    } cases[] = {
        {{"*"}, {}},
        {{".;..;*"}, {}},
        {{".", "..", "*"}, {}},
        {{"*.txt", "*"}, {}},
        {{".*"}, {}},
        {{"*.qa", "*.qb"}, {}},
        {{"*"}, notTxt},
        {{"*.TXT", "l*"}, notTxt},
        {{"", "s*", "?.*"}, {}},
    };
    const ListingPlace where{os::FolderPlace{nullptr, true}};
    for (const auto& c : cases) {
        std::optional<KeptRead> kept = ScanRead(folder);
        ASSERT_TRUE(kept);
        os::EntryList fresh, fromScan;
        ASSERT_TRUE(ListFolder(folder, IncludePatterns(c.patterns), c.keep, fresh, where));
        ASSERT_TRUE(ListKept(*kept, IncludePatterns(c.patterns), c.keep, fromScan, where));
        EXPECT_EQ(Rows(fromScan), Rows(fresh)) << c.patterns[0];
        EXPECT_FALSE(Rows(fresh).empty() && c.patterns[0] == "*");
    }
}

// The listing takes a folder as the scan saw it: what changed since (an
// entry added, one removed, a size) does not show. Intended: the list is of
// the tree the scan walked, as with a folder the scan met before it was
// renamed.
TEST(ScanReads, AFolderChangedAfterTheScanIsListedAsTheScanSawIt) {
    TempTree t;
    t.File("f/old", "12345");
    t.File("f/grows", "1");
    std::optional<KeptRead> kept = ScanRead(t.Path("f") + "/");
    ASSERT_TRUE(kept);
    std::filesystem::remove(t.Path("f/old"));
    t.File("f/new");
    t.File("f/grows", "123456789");
    os::EntryList out;
    ASSERT_TRUE(ListKept(*kept, IncludePatterns({"*"}), {}, out));
    EXPECT_EQ(Names(out), (std::vector<std::string>{".", "..", "grows", "old"}));
    EXPECT_EQ(out.Size(2), 1u);
    EXPECT_EQ(out.Size(3), 5u);
}

// The 8.3 names that a Windows search gives beside long ones stay with a
// read the scan keeps, and reach the listing's entries.
TEST(ScanReads, AKeptReadKeepsTheShortNames) {
    TempTree t;
    t.File("f/a long name.txt");
    t.File("f/b.txt");
    std::optional<KeptRead> kept = ScanRead(t.Path("f") + "/");
    ASSERT_TRUE(kept);
    // The same names, as such a search reads them.
    os::FolderNames names;
    for (std::size_t i = 0; i < kept->names.Count(); ++i) {
        const std::string_view n = kept->names.SystemName(i);
        names.Append(n, kept->names.Type(i), {}, n == "a long name.txt" ? "ALONGN~1.TXT" : "");
    }
    kept->names = std::move(names);
    ScanReads reads(std::size_t(1) << 20);
    ASSERT_TRUE(reads.Keep(0, *kept));
    std::optional<KeptRead> back = reads.Take(0);
    ASSERT_TRUE(back);
    os::EntryList out;
    ASSERT_TRUE(ListKept(*back, IncludePatterns({"*"}), {}, out));
    std::map<std::string, std::string> shortNames;
    for (std::size_t i = 0; i < out.Count(); ++i)
        shortNames[std::string(out.Name(i))] = std::string(out.ShortName(i));
    EXPECT_EQ(shortNames,
              (std::map<std::string, std::string>{
                  {".", ""}, {"..", ""}, {"a long name.txt", "ALONGN~1.TXT"}, {"b.txt", ""}}));
}

// The bytes a read holds are counted against the budget; the first reads
// that fit are kept, one past the budget is not (the listing reads that
// folder again), and each read is given once.
TEST(ScanReads, KeepsReadsUpToTheBudgetAndGivesEachOnce) {
    TempTree t;
    for (int i = 0; i < 20; ++i) t.File("f/name" + std::to_string(i));
    std::optional<KeptRead> first = ScanRead(t.Path("f") + "/");
    ASSERT_TRUE(first);
    // The names and some bytes an entry, within the stated bound.
    const std::size_t packed = ScanReads(0).PackedBytes(*first);
    EXPECT_GT(packed, 20 * (6 + 3));
    EXPECT_LT(packed, 20 * (6 + 1 + kKeptBytesPerEntry));
    // The first read brings the index's first part.
    const std::size_t one = packed + ScanReads::kIndexPartBytes;
    ScanReads reads(one + packed / 2);
    EXPECT_TRUE(reads.Keep(0, *first));
    EXPECT_EQ(reads.BytesKept(), one);
    std::optional<KeptRead> second = ScanRead(t.Path("f") + "/");
    EXPECT_FALSE(reads.Keep(1, *second));
    EXPECT_EQ(second->names.Count(), 22u);  // left to its owner
    EXPECT_EQ(reads.BytesKept(), one);
    EXPECT_FALSE(reads.Take(1));
    std::optional<KeptRead> taken = reads.Take(0);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->statuses.size(), 20u);
    EXPECT_FALSE(reads.Take(0));
}

// Metadata comes back as it was kept, whatever its numbers: the ends of
// their ranges, numbers that fall from one entry to the next, entries gone
// between, names in two forms, and reads past one block.
TEST(ScanReads, PackedMetadataComesBackExactly) {
    os::EntryStatus big;
    big.creationTime = big.lastAccessTime = big.lastWriteTime = UINT64_MAX;
    big.size = big.allocatedBytes = big.device = big.inode = UINT64_MAX;
    big.mode = big.uid = big.gid = UINT32_MAX;
    big.kind = os::EntryKind::Special;
    big.isSymlink = big.linkLeadsNowhere = big.compressed = big.encrypted = true;
    big.holdsNoFolders = true;
    big.ownerCanWrite = false;
    os::EntryStatus small;  // all zeros after it
    small.kind = os::EntryKind::Directory;
    os::EntryStatus near = small;
    near.lastWriteTime = 133'000'000'000'000'000ULL;
    near.size = 4096;
    const auto same = [](const os::EntryStatus& a, const os::EntryStatus& b) {
        return std::memcmp(&a, &b, offsetof(os::EntryStatus, kind)) == 0 && a.kind == b.kind &&
               a.isSymlink == b.isSymlink && a.linkLeadsNowhere == b.linkLeadsNowhere &&
               a.ownerCanWrite == b.ownerCanWrite && a.compressed == b.compressed &&
               a.encrypted == b.encrypted && a.holdsNoFolders == b.holdsNoFolders;
    };
    ScanReads reads(std::size_t(64) << 20);
    // A read whose entries were all gone comes first: it sets nothing the
    // later ones are packed against.
    KeptRead gone;
    gone.names.Append(".", os::NameType::Directory);
    gone.names.Append("x", os::NameType::Other);
    gone.statuses.resize(1);
    gone.found.assign(1, 0);
    ASSERT_TRUE(reads.Keep(9, gone));
    for (const bool converted : {false, true}) {
        for (const std::size_t count : {std::size_t(3), std::size_t(40'000)}) {
            KeptRead read;
            for (std::size_t i = 0; i < count; ++i) {
                const std::string name = "n" + std::to_string(i), utf8 = "u" + name;
                read.names.Append(name, os::NameType(i % 4),
                                  converted ? std::string_view(utf8) : std::string_view());
                read.statuses.push_back(i % 3 == 0 ? big : i % 3 == 1 ? small : near);
                read.found.push_back(i % 5 != 4);
            }
            const KeptRead was = read;
            const std::size_t k = converted * 2 + (count > 3);
            ASSERT_TRUE(reads.Keep(k, read));
            std::optional<KeptRead> back = reads.Take(k);
            ASSERT_TRUE(back);
            ASSERT_EQ(back->names.Count(), count);
            ASSERT_EQ(back->found, was.found);
            for (std::size_t i = 0; i < count; ++i) {
                ASSERT_EQ(back->names.SystemName(i), was.names.SystemName(i));
                ASSERT_EQ(back->names.Name(i), was.names.Name(i));
                ASSERT_EQ(back->names.Type(i), was.names.Type(i));
                if (was.found[i]) {
                    ASSERT_TRUE(same(back->statuses[i], was.statuses[i])) << i;
                }
            }
        }
    }
    std::optional<KeptRead> back = reads.Take(9);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->names.Count(), 2u);
    EXPECT_EQ(back->names.Name(0), ".");
    EXPECT_EQ(back->names.Type(1), os::NameType::Other);
    EXPECT_EQ(back->found, std::vector<uint8_t>{0});
}

}  // namespace
}  // namespace kelvane
