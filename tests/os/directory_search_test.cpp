#include "os/directory_search.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "engine/folder_listing.h"
#include "engine/list_rules.h"
#include "os/entry_list.h"
#include "os/file_operations.h"
#include "os/mount.h"
#include "os/output_file.h"
#include "support/temp_tree.h"

namespace kelvane::os {
namespace {

using kelvane::AttributesOf;
using kelvane::IncludePatterns;
using kelvane::ListFolder;
using kelvane::ListingPlace;

using test::ReadWholeFile;
using test::TempTree;

std::vector<std::string> Names(const std::vector<DirEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.name);
    return out;
}

// Copies the names into strings of their own, so the result stays valid when the list is cleared
// or filled again.
std::vector<std::string> Names(const EntryList& entries) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < entries.Count(); ++i) out.emplace_back(entries.Name(i));
    return out;
}

// Gives the first entry with exactly this name, case included, or nothing. Some tests apply -> to
// the result directly, which is only defined if the entry is there.
std::optional<DirEntry> Find(const EntryList& entries, const std::string& name) {
    for (std::size_t i = 0; i < entries.Count(); ++i)
        if (entries.Name(i) == name) return entries.At(i);
    return std::nullopt;
}

using kelvane::EntryFilter;
using kelvane::FindSubfolders;

// One include pattern's listing of a folder, appended to out.
Result<void> FindFiles(const std::string& folder, std::string_view pattern, EntryList& out,
                       const EntryFilter& keep = {}, const FolderPlace& place = {}) {
    const IncludePatterns patterns({std::string(pattern)});
    return ListFolder(folder, patterns, keep, out, ListingPlace{place});
}

// The entries of one search alone.
Result<void> FindAfresh(const std::string& folder, std::string_view pattern, EntryList& out) {
    // FindFiles adds behind what the list already holds, and a failed search adds nothing. After a
    // failure here the list is therefore empty.
    out.Clear();
    return FindFiles(folder, pattern, out);
}

TEST(FindFiles, SortsNamesCaseInsensitivelyWithDotEntries) {
    TempTree t;
    for (const char* n : {"b.txt", "A.txt", "c", "_x", "a.TXT2", "B"}) t.File(n);
    EntryList out;
    ASSERT_TRUE(FindAfresh(t.Root() + "/", "*.*", out));
    // The order is that of the upper-case forms. The underscore, 0x5F, lies above the capitals and
    // below the small letters, so it comes last here; sorting by lower case would put it before
    // A.txt.
    EXPECT_EQ(Names(out),
              (std::vector<std::string>{".", "..", "A.txt", "a.TXT2", "B", "b.txt", "c", "_x"}));
    ASSERT_TRUE(FindAfresh(t.Root() + "/", "*.txt", out));
    EXPECT_EQ(Names(out), (std::vector<std::string>{"A.txt", "b.txt"}));
    // Nothing matching is no failure; a folder that cannot be opened is.
    EXPECT_TRUE(FindAfresh(t.Root() + "/", "*.none", out));
    EXPECT_TRUE(out.Empty());
    // An empty pattern matches no name at all, unlike "*".
    EXPECT_TRUE(FindAfresh(t.Root() + "/", "", out));
    EXPECT_TRUE(out.Empty());
    auto missing = FindAfresh(t.Root() + "/missing/", "*.*", out);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().number, ENOENT);
    // c exists but is a plain file, which has to be told apart from a missing folder.
    auto notFolder = FindAfresh(t.Root() + "/c/", "*.*", out);
    ASSERT_FALSE(notFolder);
    EXPECT_EQ(notFolder.error().number, ENOTDIR);
}

// Folded forms outside ASCII: a letter and its capital are one key, the
// name's own bytes decide between them.
TEST(FindFiles, SortsNamesOutsideAsciiByTheirUpperCase) {
    TempTree t;
    for (const char* n : {"é.txt", "e.txt", "Z", "ä", "E.txt", "ｂ", "Ａ", "ａ", "É.txt", "_"})
        t.File(n);
    EntryList out;
    ASSERT_TRUE(FindFiles(t.Root() + "/", "*.*", out));
    // E.txt and e.txt share a key, and their own bytes, 0x45 before 0x65, put the capital first. ä
    // sorts as Ä, U+00C4, and so before É, U+00C9, though e precedes neither in ASCII terms. The
    // full-width letters from U+FF21 on follow at the end.
    EXPECT_EQ(Names(out), (std::vector<std::string>{".", "..", "E.txt", "e.txt", "Z", "_", "ä",
                                                    "É.txt", "é.txt", "Ａ", "ａ", "ｂ"}));
}

// Names whose keys share their first eight bytes are told apart past them,
// by unsigned bytes: "É" (C3 89) sorts after every ASCII character.
TEST(FindFiles, NamesAlikeInTheirFirstEightBytesSortByTheBytesAfter) {
    TempTree t;
    for (const char* n : {"abcdefghé", "abcdefgh1", "ABCDEFGHÉ", "abcdefghＡ", "abcdefghz",
                          "abcdefgh", "abcdefgh~x", "abcdefgh\x7f"})
        t.File(n);
    EntryList out;
    ASSERT_TRUE(FindFiles(t.Root() + "/", "*", out));
    EXPECT_EQ(Names(out), (std::vector<std::string>{".", "..", "abcdefgh", "abcdefgh1", "abcdefghz",
                                                    "abcdefgh~x", "abcdefgh\x7f", "ABCDEFGHÉ",
                                                    "abcdefghé", "abcdefghＡ"}));
}

TEST(FindFiles, AppendsASortedRunOfWhatTheFilterKeeps) {
    TempTree t;
    for (const char* n : {"b.txt", "a.txt", "c.log", "big.txt"}) t.File(n);
    t.File("big.txt", std::string(100, 'x'));
    EntryList out;
    ASSERT_TRUE(FindFiles(t.Root() + "/", "*.log", out));
    std::vector<std::string> seen;
    const EntryFilter small = [&](const DirEntry& e) {
        seen.push_back(e.name);
        // The size is already known when the filter is asked, so big.txt with its 100 bytes can be
        // refused here.
        return e.Size() < 50;
    };
    ASSERT_TRUE(FindFiles(t.Root() + "/", "*.txt", out, small));
    // c.log stays in front: only the run a search adds is sorted, not the list as a whole.
    EXPECT_EQ(Names(out), (std::vector<std::string>{"c.log", "a.txt", "b.txt"}));
    // a.txt, b.txt and big.txt. The pattern is applied before the filter, so c.log is not offered.
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(out.At(1).Size(), 0u);
    // A failure leaves the list as it was.
    EXPECT_FALSE(FindFiles(t.Path("missing/"), "*", out));
    EXPECT_EQ(Names(out), (std::vector<std::string>{"c.log", "a.txt", "b.txt"}));
    EntryList fresh;
    EXPECT_FALSE(FindFiles(t.Path("missing/"), "*", fresh));
    EXPECT_TRUE(fresh.Empty());
}

// A folder large enough that its entries are queried by several threads:
// every entry once, under its own name and size, in the order a small
// folder gets, the filter's choice kept.
TEST(FindFiles, AFolderOfThousandsListsEveryEntryOnceInOrder) {
    TempTree t;
    constexpr int kCount = 20000;
    std::vector<std::string> ascii, other;
    for (int i = 0; i < kCount; ++i) {
        char name[32];
        // The letter changes with the hundreds: 7 gets ü, 107 gets Ü, 207 gets ü again. If the two
        // were not one key, all the capitals would come before the small letters and the order by
        // number would break.
        if (i % 100 == 7)  // "ü" or "Ü" and a number: one key, sorted by the number
            std::snprintf(name, sizeof name, i / 100 % 2 ? "\xC3\x9C%05d" : "\xC3\xBC%05d", i);
        else
            std::snprintf(name, sizeof name, i % 3 ? "n%05d.TXT" : ".n%05d.txt", i);
        // The size follows from the number in the name, so an entry that got another one's size
        // can be noticed below.
        t.File(name, std::string(std::size_t(i % 5), 'x'));
        // Numbers such as 3 and 13 are created as files but not expected. That makes 2000 of the
        // 20000, none of them among the ü names, whose numbers end in 7.
        if (i % 10 == 3) continue;  // the filter leaves these out
        (i % 100 == 7 ? other : ascii).push_back(name);
    }
    const auto upper = [](std::string s) {
        // toupper is only defined for values of an unsigned char and EOF, hence the cast of a char
        // that may be negative.
        for (char& c : s) c = char(std::toupper(uint8_t(c)));
        return s;
    };
    // Each name has its own number, so no two keys are equal and the unstable sort has just one
    // result. The names with a leading dot come first, as "." lies below the letters.
    std::sort(ascii.begin(), ascii.end(),
              [&](const std::string& a, const std::string& b) { return upper(a) < upper(b); });
    std::vector<std::string> expected{".", ".."};
    expected.insert(expected.end(), ascii.begin(), ascii.end());
    expected.insert(expected.end(), other.begin(), other.end());  // after ASCII, by number

    // Holds no state, so its answer does not depend on the order or the thread of the calls. The
    // dot entries have no digits and are kept; without the npos test substr would throw for them.
    const EntryFilter keep = [](const DirEntry& e) {
        const auto digits = e.name.find_first_of("0123456789");
        return digits == std::string::npos || std::stoi(e.name.substr(digits)) % 10 != 3;
    };
    EntryList out;
    ASSERT_TRUE(FindFiles(t.Root() + "/", "*", out, keep));
    ASSERT_EQ(Names(out), expected);
    // Starts behind "." and "..", which hold no number for stoi to read.
    for (std::size_t i = 2; i < out.Count(); ++i) {
        const std::string name(out.Name(i));
        const int number = std::stoi(name.substr(name.find_first_of("0123456789")));
        ASSERT_EQ(out.Size(i), uint64_t(number % 5)) << name;
        ASSERT_EQ((out.Attributes(i) & kAttrHidden) != 0, name[0] == '.') << name;
    }
    // A pattern is matched in every part of the folder alike.
    ASSERT_TRUE(FindAfresh(t.Root() + "/", "*9.txt", out));
    // The filtered list can serve here although this search has no filter: a number ending in 9 is
    // not among those left out. The ü names end in 7 and have no extension, so they drop out.
    std::vector<std::string> nines;
    for (const auto& name : expected)
        if (upper(name).ends_with("9.TXT")) nines.push_back(name);
    EXPECT_EQ(Names(out), nines);
}

TEST(FindFiles, RunningOutOfDescriptorsIsAFailureWithItsNumber) {
    TempTree t;
    t.File("a");
    EntryList out;
    std::vector<DirEntry> folders;
    std::vector<int> held;
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit low = old;
    // With a low limit a few dozen opens are enough to use up the descriptors.
    low.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    // Opens until the system refuses, so that neither search finds a descriptor left.
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held.push_back(fd);
    auto found = FindFiles(t.Root() + "/", "*", out);
    auto subfolders = FindSubfolders(t.Root() + "/", folders);
    // The descriptors are given back and the limit is restored before the results are asserted. A
    // failed assertion leaves the test at once, and later tests in this process would otherwise
    // inherit the shortage.
    for (int fd : held) ::close(fd);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().number, EMFILE);
    ASSERT_FALSE(subfolders);
    EXPECT_EQ(subfolders.error().number, EMFILE);
}

// A search through a walk's top finds what a search by the full path finds,
// also where the top cannot help: a folder outside it, a top that cannot be
// opened, the top itself.
TEST(FindFiles, ThroughTheWalksTopFindsWhatTheFullPathFinds) {
    TempTree t;
    t.File("top/a/b/f.txt", "12345");
    t.File("top/a/g");
    t.File("other/h");
    t.File("topx/i");
    // "topx" begins with the same letters as "top" but lies beside it, so a comparison of the
    // paths has to respect the end of a component. "gone" does not exist and f.txt is a file;
    // neither can be opened as a folder, and the search has to manage without it.
    const struct {
        const char* top;
        const char* folder;
    } cases[] = {
        {"top", "top/a/b/"},         {"top/", "top/a/"}, {"top", "top/"},
        {"top", "other/"},           {"top", "topx/"},   {"gone", "top/a/b/"},
        {"top/a/b/f.txt", "top/a/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.top) + " " + c.folder);
        // The places below hold the address of this object, so it has to outlive the searches made
        // through it.
        WalkBase top(t.Path(c.top));
        EntryList byPath, throughTop;
        ASSERT_TRUE(FindFiles(t.Path(c.folder), "*", byPath));
        ASSERT_TRUE(FindFiles(t.Path(c.folder), "*", throughTop, {}, FolderPlace{&top}));
        EXPECT_EQ(Names(throughTop), Names(byPath));
        for (std::size_t i = 0; i < byPath.Count(); ++i) {
            EXPECT_EQ(throughTop.Size(i), byPath.Size(i));
            EXPECT_EQ(throughTop.Attributes(i), byPath.Attributes(i));
        }
        // A missing folder has to fail through the top as well, and not be answered with the top's
        // own entries.
        EXPECT_FALSE(FindFiles(t.Path(c.folder) + "none/", "*", throughTop, {}, FolderPlace{&top}));
    }
    // A subfolder of a walk keeps its "." and ".." (no row is made of them).
    WalkBase top(t.Path("top"));
    EntryList sub;
    ASSERT_TRUE(FindFiles(t.Path("top/a/"), "*", sub, {}, FolderPlace{&top, true}));
    EXPECT_EQ(Names(sub), (std::vector<std::string>{".", "..", "b", "g"}));
    EXPECT_TRUE(sub.IsDirectory(0) && sub.IsDirectory(1));
}

TEST(FindFiles, TheFileSystemRootHasNoDotEntries) {
    EntryList out;
    ASSERT_TRUE(FindFiles("/", "*", out));
    EXPECT_FALSE(Find(out, "."));
    EXPECT_FALSE(Find(out, ".."));
    // Reads the real root of the machine, which therefore needs a /tmp.
    EXPECT_TRUE(Find(out, "tmp"));
}

TEST(FindFiles, FillsAttributesSizesAndTimes) {
    TempTree t;
    t.File("data.bin", std::string(1000, 'x'));
    t.SetTimes("data.bin", 1000000000, 1077000000);  // access 2001-09-09, write 2004-02-17
    t.File(".profile");
    t.File("locked");
    t.SetMode("locked", 0444);
    t.Folder("dir.d");
    ASSERT_EQ(mkfifo(t.Path("pipe").c_str(), 0644), 0);

    EntryList out;
    ASSERT_TRUE(FindFiles(t.Root() + "/", "*", out));
    const auto data = Find(out, "data.bin");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->attributes, kAttrArchive);
    EXPECT_EQ(data->sizeLow, 1000u);
    EXPECT_EQ(data->sizeHigh, 0u);
    // File times count steps of 100 ns from 1601, Unix times seconds from 1970. 11644473600
    // seconds lie between the two, and each second has 10000000 steps.
    EXPECT_EQ(data->lastWriteTime, (1077000000ULL + 11644473600ULL) * 10000000ULL);
    EXPECT_EQ(data->lastAccessTime, (1000000000ULL + 11644473600ULL) * 10000000ULL);
    EXPECT_TRUE(data->ShortName().empty());
    EXPECT_FALSE(data->isSymlink);

    EXPECT_EQ(Find(out, ".profile")->attributes, kAttrArchive | kAttrHidden);
    // Mode 0444 has no write bit. The attribute is expected from the mode alone, also when the
    // tests run as root, who could write the file all the same.
    EXPECT_EQ(Find(out, "locked")->attributes, kAttrArchive | kAttrReadOnly);
    EXPECT_EQ(Find(out, "dir.d")->attributes, kAttrDirectory);
    EXPECT_EQ(Find(out, "dir.d")->Size(), 0u);
    EXPECT_EQ(Find(out, "pipe")->attributes, kAttrSystem);
    // A leading dot hides .profile, but the entry "." itself is not hidden.
    EXPECT_EQ(Find(out, ".")->attributes & kAttrHidden, 0u);
}

TEST(FindFiles, FollowsLinksForMetadataAndMarksThem) {
    TempTree t;
    t.Folder("real");
    t.File("real/f", "12345");
    t.Symlink("to-dir", "real");
    t.Symlink("to-file", "real/f");
    t.Symlink("dangling", "nowhere");
    EntryList out;
    ASSERT_TRUE(FindFiles(t.Root() + "/", "*", out));
    EXPECT_TRUE(Find(out, "to-dir")->IsDirectory());
    EXPECT_TRUE(Find(out, "to-dir")->isSymlink);
    EXPECT_EQ(Find(out, "to-file")->Size(), 5u);
    EXPECT_TRUE(Find(out, "to-file")->isSymlink);
    ASSERT_TRUE(Find(out, "dangling"));  // still listed, with the link's own data
    EXPECT_TRUE(Find(out, "dangling")->isSymlink);
    EXPECT_FALSE(Find(out, "real")->isSymlink);
    // Links carry the reparse-point bit, like the links of Windows volumes.
    EXPECT_EQ(Find(out, "to-dir")->attributes, kAttrDirectory | kAttrReparsePoint);
    EXPECT_EQ(Find(out, "to-file")->attributes, kAttrArchive | kAttrReparsePoint);
    EXPECT_EQ(Find(out, "dangling")->attributes, kAttrArchive | kAttrReparsePoint);
    EXPECT_EQ(Find(out, "real")->attributes, kAttrDirectory);
    const auto toFile = StatPath(t.Path("to-file"));
    ASSERT_TRUE(toFile);
    EXPECT_TRUE(toFile->isSymlink);
    EXPECT_EQ(AttributesOf(toFile.value(), "to-file"), kAttrArchive | kAttrReparsePoint);
    // The target as the link holds it; a long one whole.
    EXPECT_EQ(ReadSymbolicLink(t.Path("to-file")).value(), "real/f");
    EXPECT_EQ(ReadSymbolicLink(t.Path("dangling")).value(), "nowhere");
    const std::string longTarget = std::string(3000, 'x') + "/y";
    t.Symlink("long", longTarget);
    EXPECT_EQ(ReadSymbolicLink(t.Path("long")).value(), longTarget);
    EXPECT_FALSE(ReadSymbolicLink(t.Path("real")).ok());
}

// 0 stands for unknown, so a time before 1601 or beyond 64 bits has to give 0 and not a wrapped
// number. One step is 100 ns, so 500 ns add 5. In the last second 9551615 steps remain up to the
// largest value: 955161500 ns just fit, 955161600 do not. For INT64_MAX even adding the offset
// would overflow a signed number, so the range has to be checked first.
TEST(UnixToFileTime, StampsOutsideTheCountAreUnknown) {
    struct Case {
        int64_t seconds;
        uint32_t nanoseconds;
        uint64_t fileTime;
    } cases[] = {
        {0, 0, 116444736000000000ULL},
        {1077000000, 500, (1077000000ULL + 11644473600ULL) * 10000000ULL + 5},
        {-11644473600LL, 0, 0},  // 1601-01-01 itself is 0 as well
        {-11644473601LL, 0, 0},
        {1833029933770LL, 0, 18446744073700000000ULL},  // the last second that fits
        {1833029933770LL, 955161500, 18446744073709551615ULL},
        {1833029933770LL, 955161600, 0},
        {1833029933771LL, 0, 0},
        {1900000000000LL, 0, 0},  // touch -d @1900000000000: the year 62178
        {INT64_MAX, 999999999, 0},
        {INT64_MIN, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnixToFileTime(c.seconds, c.nanoseconds), c.fileTime) << c.seconds;
}

// Packers leave most files of an image with a birth time of 0, and the files
// of this system may be such; the stamp is unknown then, not 1970/1/1.
TEST(StatPath, ABirthTimeOfZeroIsUnknown) {
    // A birth time cannot be set at will, so the test looks for a file that already has such a
    // stamp and is skipped where there is none.
    std::string zeroBirth;
    for (const char* p : {"/etc/passwd", "/usr/bin/ls", "/usr/lib/os-release", "/bin/sh"}) {
        struct statx st;
        // The mask tells whether the file system supplied a birth time at all. Without that bit a
        // zero in the field says nothing about the file.
        if (statx(AT_FDCWD, p, 0, STATX_BTIME, &st) == 0 && (st.stx_mask & STATX_BTIME) &&
            st.stx_btime.tv_sec == 0 && st.stx_btime.tv_nsec == 0) {
            zeroBirth = p;
            break;
        }
    }
    if (zeroBirth.empty()) GTEST_SKIP() << "no file with a birth time of 0 here";
    auto e = StatPath(zeroBirth);
    ASSERT_TRUE(e.ok());
    // Plain conversion of Unix time 0 would give 116444736000000000, so zero has to be caught as a
    // case of its own.
    EXPECT_EQ(e->creationTime, 0u);
    EXPECT_NE(e->lastWriteTime, 0u);
}

TEST(FindSubfolders, ReportsFoldersButNotLinksToThem) {
    TempTree t;
    t.Folder("b");
    t.Folder("A");
    t.File("file");
    t.Symlink("link", "b");
    t.Symlink("filelink", "file");
    std::vector<DirEntry> out;
    ASSERT_TRUE(FindSubfolders(t.Root() + "/", out));
    // The link to b is left out, although FindFiles reports such a link as a directory. A walk
    // that descends into these results alone cannot run in circles through links. "." and ".." are
    // left out as well.
    EXPECT_EQ(Names(out), (std::vector<std::string>{"A", "b"}));
    EXPECT_EQ(FindSubfolders(t.Path("missing/"), out).error().number, ENOENT);
}

TEST(FindSubfolders, TellsFoldersThatHoldNoFoldersWhereLinkCountsSaySo) {
    TempTree t;
    t.Folder("empty");
    t.File("files/x");
    t.Symlink("files/link", "../nested");
    t.Folder("nested/inner");
    // Only these file systems are trusted with their link counts; asked as
    // the reader asks, not from the mount table (a chroot has no entry for
    // its root there).
    struct statfs fs;
    ASSERT_EQ(::statfs(t.Root().c_str(), &fs), 0);
    const bool trusted = fs.f_type == 0xEF53 /* ext2/3/4 */ || fs.f_type == 0x58465342 /* xfs */ ||
                         fs.f_type == 0x01021994 /* tmpfs */;
    std::vector<DirEntry> out;
    ASSERT_TRUE(FindSubfolders(t.Root() + "/", out));
    ASSERT_EQ(Names(out), (std::vector<std::string>{"empty", "files", "nested"}));
    EXPECT_EQ(out[0].holdsNoFolders, trusted);
    EXPECT_EQ(out[1].holdsNoFolders, trusted);  // a link to a folder is no folder of its own
    EXPECT_FALSE(out[2].holdsNoFolders);
    // A counting search reads every folder anyway and tells nothing.
    FolderCounts counts;
    ASSERT_TRUE(FindSubfolders(t.Root() + "/", out, counts));
    for (const auto& e : out) EXPECT_FALSE(e.holdsNoFolders) << e.name;
}

TEST(FindSubfolders, AMountPointIsNeverTakenToHoldNoFolders) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    // The mounts of the child are made private from "/" down, which must
    // be a mount point for that (it is none in a plain chroot).
    struct statx root;
    if (::statx(AT_FDCWD, "/", 0, 0, &root) != 0 ||
        (root.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) == 0 ||
        (root.stx_attributes & STATX_ATTR_MOUNT_ROOT) == 0)
        GTEST_SKIP() << "/ is no mount point here (a chroot?): no mount namespace to mount in";
    TempTree t;
    t.Folder("mnt");
    // In a child with a mount namespace of its own: an empty tmpfs (link
    // count 2) mounted on the folder.
    EXPECT_EXIT(
        {
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", t.Path("mnt").c_str(), "tmpfs", 0, nullptr) != 0)
                std::_Exit(2);
            std::vector<DirEntry> out;
            if (!FindSubfolders(t.Root() + "/", out) || out.size() != 1) std::_Exit(3);
            std::_Exit(out[0].holdsNoFolders ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(FindFiles, KeepsNamesThatAreNotUtf8) {
    TempTree t;
    // 0xE9 followed by 0xFF is not valid UTF-8. The name has to come back byte for byte, with no
    // replacement characters, or the file could not be opened by it.
    const std::string odd = "caf\xE9\xFF.txt";
    t.File(odd);
    EntryList out;
    ASSERT_TRUE(FindFiles(t.Root() + "/", "*.TXT", out));
    ASSERT_EQ(out.Count(), 1u);
    EXPECT_EQ(out.Name(0), odd);
    ASSERT_TRUE(FindAfresh(t.Root() + "/", "caf??.txt", out));
}

TEST(StatPath, ReportsFoldersFilesAndMissingPaths) {
    TempTree t;
    t.File("f.txt", "abc");
    auto folder = StatPath(t.Root() + "/");
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->IsDirectory());
    auto file = StatPath(t.Path("f.txt"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size, 3u);
    EXPECT_FALSE(file->IsDirectory());
    auto missing = StatPath(t.Path("nope"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().number, ENOENT);
    EXPECT_FALSE(ObjectExists(t.Path("nope")));
    t.Symlink("dangling", "nope");
    EXPECT_TRUE(ObjectExists(t.Path("dangling")));
}

TEST(Mount, FindsTheMountPointOfAPath) {
    TempTree t;
    t.Folder("a/b");
    const std::string mp = MountPointOf(t.Path("a/b"));
    ASSERT_FALSE(mp.empty());
    EXPECT_EQ(mp.back(), '/');
    // The mount point has to be a prefix of the path. It ends in a slash, so the path gets one
    // too, and the comparison cannot end in the middle of a component.
    EXPECT_EQ((t.Root() + "/").compare(0, mp.size(), mp), 0);
    EXPECT_EQ(MountPointOf("/"), "/");
    // A path that does not exist has no mount point; the answer is not that of its nearest
    // existing parent.
    EXPECT_EQ(MountPointOf(t.Path("missing")), "");
    auto proc = FindMount("/proc/self");
    ASSERT_TRUE(proc);
    EXPECT_EQ(proc->mountPoint, "/proc/");
    EXPECT_EQ(proc->fsType, "proc");
}

TEST(OutputFile, ReplacesAppendsAndReportsEveryFailure) {
    TempTree t;
    const std::string path = t.File("list.csv", "old content");
    {
        OutputFile f(8);  // tiny buffer: writes reach the file while running
        ASSERT_TRUE(f.Open(path, OpenMode::Replace));
        ASSERT_TRUE(f.Write("abc"));
        // 13 bytes against a buffer of 8: this write cannot simply be held back until Close.
        ASSERT_TRUE(f.Write("defghijklmnop"));
        ASSERT_TRUE(f.Close());
    }
    EXPECT_EQ(ReadWholeFile(path), "abcdefghijklmnop");
    {
        OutputFile f;
        ASSERT_TRUE(f.Open(path, OpenMode::Append));
        ASSERT_TRUE(f.Write("+"));
        ASSERT_TRUE(f.Close());
    }
    EXPECT_EQ(ReadWholeFile(path), "abcdefghijklmnop+");

    OutputFile missing;
    auto opened = missing.Open(t.Path("no/such/list.csv"), OpenMode::Replace);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().number, ENOENT);
    EXPECT_FALSE(opened.error().description.empty());

    OutputFile full;
    // Linux lets /dev/full be opened but refuses each write with ENOSPC.
    ASSERT_TRUE(full.Open("/dev/full", OpenMode::Replace));
    ASSERT_TRUE(full.Write("row\r\n"));  // still in the buffer
    // Close writes out the five waiting bytes and is the first to meet the error. A caller that
    // ignores its result would take a truncated list for a complete one.
    auto closed = full.Close();
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error().number, ENOSPC);
}

TEST(OutputFile, OpensFilesDevicesAndReadPipesButNeverWaits) {
    TempTree t;
    const std::string fifo = t.Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // One object serves all the cases, so a failed Open as well as a Close has to leave it ready
    // for the next Open.
    OutputFile f;
    // No reader: at once, with the path in the description.
    auto opened = f.Open(fifo, OpenMode::Replace);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().number, ENXIO);
    EXPECT_EQ(opened.error().description, fifo + ": no process reads from this pipe");
    // A reader: written, and the writes block again as they should.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    // The reader was opened with O_NONBLOCK because it would otherwise wait for a writer, which
    // this same thread only opens afterwards.
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(f.Open(fifo, OpenMode::Replace));
    ASSERT_TRUE(f.Write("row\r\n"));
    ASSERT_TRUE(f.Close());
    char buf[16];
    // Five bytes: the line end arrives as written, CR and LF.
    EXPECT_EQ(::read(reader, buf, sizeof buf), 5);
    ::close(reader);

    EXPECT_TRUE(f.Open("/dev/null", OpenMode::Replace));  // a character device
    EXPECT_TRUE(f.Close());
    opened = f.Open(t.Folder("folder"), OpenMode::Replace);  // what no list can be
    ASSERT_FALSE(opened);
    // A folder is refused by Open already, before a row has been written.
    EXPECT_EQ(opened.error().number, EISDIR);
}

// A second writer, by the same name or another, neither empties nor joins a
// file that is being written; devices are shared freely.
TEST(OutputFile, AFileHasOneWriterAndTheSecondFailsWithoutTouchingIt) {
    TempTree t;
    const std::string path = t.File("list.csv", "old");
    ASSERT_EQ(::link(path.c_str(), t.Path("other.csv").c_str()), 0);
    OutputFile first;
    ASSERT_TRUE(first.Open(path, OpenMode::Append));
    ASSERT_TRUE(first.Write("+"));
    for (const auto& [name, mode] :
         {std::pair{path, OpenMode::Replace}, std::pair{path, OpenMode::Append},
          std::pair{t.Path("other.csv"), OpenMode::Replace}}) {
        OutputFile second;
        auto opened = second.Open(name, mode);
        ASSERT_FALSE(opened) << name;
        EXPECT_TRUE(opened.error().Is(SystemCause::InUse));
        EXPECT_EQ(opened.error().description.rfind(name + ": ", 0), 0u);
        EXPECT_FALSE(second.IsOpen());
        EXPECT_EQ(ReadWholeFile(path), "old");
    }
    ASSERT_TRUE(first.Close());
    EXPECT_EQ(ReadWholeFile(path), "old+");
    // Closed, the file is free for the next run.
    OutputFile next;
    ASSERT_TRUE(next.Open(path, OpenMode::Replace));
    EXPECT_TRUE(next.AtStart());
    ASSERT_TRUE(next.Close());
    EXPECT_EQ(ReadWholeFile(path), "");

    OutputFile nullA, nullB;
    EXPECT_TRUE(nullA.Open("/dev/null", OpenMode::Replace));
    EXPECT_TRUE(nullB.Open("/dev/null", OpenMode::Replace));
}

TEST(SameFile, OneFileByAnyNameAndNamesThatDoNotExistYet) {
    TempTree t;
    const std::string a = t.File("d/a.ini", "x");
    t.Folder("e");
    ASSERT_EQ(::symlink(t.Path("d").c_str(), t.Path("link").c_str()), 0);
    // A hard link is a second name with nothing to resolve. No comparison of paths, however
    // normalised, finds that the two are one file; that takes the identity of the file itself.
    ASSERT_EQ(::link(a.c_str(), t.Path("e/hard.ini").c_str()), 0);
    EXPECT_TRUE(SameFile(a, t.Path("d/../d/a.ini")));
    EXPECT_TRUE(SameFile(a, t.Path("link/a.ini")));
    EXPECT_TRUE(SameFile(a, t.Path("e/hard.ini")));
    // One of the two exists and the other does not, so they cannot be the same file.
    EXPECT_FALSE(SameFile(a, t.Path("d/b.ini")));
    EXPECT_TRUE(SameFile(t.Path("d/new.ini"), t.Path("link/./new.ini")));  // neither exists
    // The same last component in two different folders: without the folder the names would look
    // alike.
    EXPECT_FALSE(SameFile(t.Path("d/new.ini"), t.Path("e/new.ini")));
    EXPECT_FALSE(SameFile(a, ""));
}

}  // namespace
}  // namespace kelvane::os
