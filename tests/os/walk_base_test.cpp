#include "os/walk_base.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <string>

#include "engine/folder_listing.h"
#include "engine/list_rules.h"
#include "os/directory_search.h"
#include "os/entry_list.h"
#include "os/file_reader.h"
#include "support/temp_tree.h"

namespace kelvane::os {
namespace {

using test::TempTree;

// A tree with links inside it and links out of it, and a folder outside.
struct LinkedTree {
    TempTree t;
    std::string top;
    LinkedTree() {
        t.File("top/a/b/f.txt", "inside");
        t.File("top/a/g.txt", "g");
        t.File("out/secret.txt", "outside!");
        t.Folder("out/d");
        t.Symlink("top/a/to-b", "b");                     // a folder inside
        t.Symlink("top/a/to-out", "../../out");           // a folder outside
        t.Symlink("top/a/rel", "b/f.txt");                // a file inside
        t.Symlink("top/a/up", "../a/g.txt");              // inside, through ".."
        t.Symlink("top/a/abs", t.Path("top/a/b/f.txt"));  // inside, by its full path
        t.Symlink("top/a/chain", "rel");                  // a link to a link inside
        t.Symlink("top/a/back", "../../top/a/g.txt");     // out and back in
        t.Symlink("top/a/abs-back", t.Path("top/a/../a/b/./f.txt"));
        t.Symlink("top/a/escape", "../../out/secret.txt");     // out, through ".."
        t.Symlink("top/a/abs-out", t.Path("out/secret.txt"));  // out, by its full path
        t.Symlink("top/a/etc", "/etc/hostname");
        t.Symlink("top/a/proc", "/proc/self/root/etc/hostname");
        top = t.Path("top");
    }
};

// A chain of folders whose path passes PATH_MAX; returns the deepest.
std::string DeepChain(TempTree& t, const std::string& under, int levels) {
    std::string path = t.Folder(under);
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
    const std::string name(40, 'd');
    for (int level = 0; level < levels; ++level) {
        EXPECT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        path += "/" + name;
    }
    const int file = ::openat(fd, "leaf.txt", O_WRONLY | O_CREAT, 0644);
    EXPECT_EQ(::write(file, "deep", 4), 4);
    ::close(file);
    ::close(fd);
    return path;
}

enum class Opened { Yes, Denied, NotFound, Gone };

Opened Outcome(const Error& e) {
    if (e.Is(SystemCause::Denied)) return Opened::Denied;
    if (e.Is(SystemCause::NotFound)) return Opened::NotFound;
    if (e.Is(SystemCause::Gone)) return Opened::Gone;
    ADD_FAILURE() << e.description;
    return Opened::NotFound;
}

// Runs body in a child process whose kernel seems to have no openat2 (it
// fails with ENOSYS, as before Linux 5.6); what body returns (the cases that
// went wrong) comes back. Empty when the filter cannot be set.
std::string OnAKernelWithoutOpenat2(const std::function<std::string()>& body) {
    int out[2];
    if (::pipe(out) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        struct sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        struct sock_fprog program = {sizeof filter / sizeof filter[0], filter};
        std::string wrong;
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
            ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0)
            wrong = body();
        (void)!::write(out[1], wrong.data(), wrong.size());
        ::_exit(0);
    }
    ::close(out[1]);
    std::string wrong;
    char buf[256];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) wrong.append(buf, std::size_t(n));
    ::close(out[0]);
    ::waitpid(pid, nullptr, 0);
    return wrong;
}

TEST(WalkBase, FoldersAreReachedThroughNoLinkAndNeverAboveTheTop) {
    LinkedTree tree;
    const struct {
        const char* below;
        Opened expected;
    } cases[] = {
        {"", Opened::Yes},
        {"/", Opened::Yes},
        {"/a/b", Opened::Yes},
        {"/a/b/", Opened::Yes},
        {"/a/to-b", Opened::Denied},      // a link as the last name
        {"/a/to-b/", Opened::Denied},     // the same with a slash
        {"/a/to-out", Opened::Denied},    // a link out as the last name
        {"/a/to-out/d", Opened::Denied},  // a link in the middle
        {"/a/to-b/..", Opened::Denied},
        {"/..", Opened::Denied},  // ".." out of the top
        {"/a/../../out", Opened::Denied},
        {"/a/none", Opened::NotFound},
        {"/a/g.txt", Opened::NotFound},  // no folder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.below);
        WalkBase base(tree.top);
        auto folder = base.OpenFolder(tree.top + c.below);
        EXPECT_EQ(folder ? Opened::Yes : Outcome(folder.error()), c.expected);
    }
    // A name at a time, where the kernel has no openat2: the same folders
    // open, and no other.
    EXPECT_EQ(OnAKernelWithoutOpenat2([&] {
                  std::string wrong;
                  for (const auto& c : cases) {
                      WalkBase base(tree.top);
                      if (bool(base.OpenFolder(tree.top + c.below)) != (c.expected == Opened::Yes))
                          wrong += std::string(c.below) + " ";
                  }
                  return wrong;
              }),
              "");
    // The top itself may be named through a link: that is the user's choice.
    tree.t.Symlink("named", "top/a");
    WalkBase named(tree.t.Path("named"));
    EXPECT_TRUE(named.OpenFolder(tree.t.Path("named/b")));
    EXPECT_FALSE(named.OpenFolder(tree.t.Path("named/to-b")));
    // A path outside the top is opened as it is named.
    WalkBase other(tree.t.Path("top/a/b"));
    EXPECT_TRUE(other.OpenFolder(tree.t.Path("out/d")));
}

TEST(WalkBase, AFolderThatIsAnotherOneSinceTheScanIsGone) {
    TempTree t;
    t.Folder("top/a");
    t.Folder("top/b");
    const auto identity = [&](const char* name) {
        auto e = StatPath(t.Path(name));
        EXPECT_TRUE(e);
        return FolderIdentity{e->device, e->inode};
    };
    const FolderIdentity a = identity("top/a"), b = identity("top/b");
    WalkBase base(t.Path("top"));
    EXPECT_TRUE(base.OpenFolder(t.Path("top/a"), a));
    EXPECT_TRUE(base.OpenFolder(t.Path("top/a"), {}));
    auto other = base.OpenFolder(t.Path("top/a"), b);
    ASSERT_FALSE(other);
    EXPECT_TRUE(other.error().Is(SystemCause::Gone));
    // Swapped after the scan, and opened again from the folders held.
    ASSERT_EQ(::rename(t.Path("top/a").c_str(), t.Path("top/c").c_str()), 0);
    ASSERT_EQ(::rename(t.Path("top/b").c_str(), t.Path("top/a").c_str()), 0);
    auto swapped = base.OpenFolder(t.Path("top/a"), a);
    ASSERT_FALSE(swapped);
    EXPECT_TRUE(swapped.error().Is(SystemCause::Gone));
}

// Each folder of a chain deeper than PATH_MAX, walked down and then asked
// for again out of order, by a base that holds a few of them.
TEST(WalkBase, FoldersAndFilesPastPathMaxAreReachedFromAnyDepth) {
    TempTree t;
    const std::string deepest = DeepChain(t, "top", 150);
    ASSERT_GT(deepest.size(), std::size_t(PATH_MAX));
    WalkBase fresh(t.Path("top"));
    auto once = fresh.OpenFolder(deepest);
    ASSERT_TRUE(once) << once.error().description;
    WalkBase walked(t.Path("top"));
    std::string path = t.Path("top");
    std::vector<std::string> chain;
    while (path.size() < deepest.size()) {
        path = deepest.substr(0, deepest.find('/', path.size() + 1));
        chain.push_back(path);
        auto opened = walked.OpenFolder(path);
        ASSERT_TRUE(opened) << path.size() << " " << opened.error().description;
    }
    for (std::size_t i : {std::size_t(3), chain.size() - 1, chain.size() / 2, std::size_t(0)})
        EXPECT_TRUE(walked.OpenFolder(chain[i])) << i;
    DescriptorStatus status;
    auto leaf = walked.OpenRegularFile(deepest + "/leaf.txt", status);
    ASSERT_TRUE(leaf);
    EXPECT_EQ(status.size, 4u);
    WalkBase files(t.Path("top"));
    EXPECT_TRUE(files.OpenRegularFile(deepest + "/leaf.txt", status));
    EXPECT_EQ(OnAKernelWithoutOpenat2([&] {
                  WalkBase old(t.Path("top"));
                  DescriptorStatus st;
                  if (!old.OpenFolder(deepest)) return "folder";
                  if (!old.OpenRegularFile(deepest + "/leaf.txt", st)) return "file";
                  return "";
              }),
              "");
}

// What a row's file opens read: the file a link names when it lies inside
// the tree, nothing when it lies outside.
TEST(WalkBase, FilesAreReadThroughLinksThatStayInsideTheTree) {
    LinkedTree tree;
    const struct {
        const char* name;
        const char* content;  // null: refused as a link out of the tree
    } cases[] = {
        {"g.txt", "g"},
        {"rel", "inside"},
        {"up", "g"},
        {"abs", "inside"},
        {"chain", "inside"},
        {"b/f.txt", "inside"},
        {"back", "g"},
        {"abs-back", "inside"},
        {"escape", nullptr},
        {"abs-out", nullptr},
        {"etc", nullptr},
        {"proc", nullptr},
        {"to-out/secret.txt", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tree.top + "/a/" + c.name;
        // By the full path, and by the name in its folder held open.
        WalkBase base(tree.top);
        auto reader = FileReader::OpenRegular(path, &base);
        const std::string folder = path.substr(0, path.rfind('/') + 1);
        auto held = FileFolder::Open(folder, &base);
        auto inFolder = held ? FileReader::OpenRegularIn(held.value(), path.substr(folder.size()))
                             : held.error();
        for (auto* r : {&reader, &inFolder}) {
            if (!c.content) {
                ASSERT_FALSE(*r);
                EXPECT_TRUE(r->error().Is(SystemCause::Denied)) << r->error().description;
                continue;
            }
            ASSERT_TRUE(*r) << r->error().description;
            std::string got(16, '\0');
            auto n = r->value().Read(got.data(), got.size());
            ASSERT_TRUE(n);
            got.resize(n.value());
            EXPECT_EQ(got, c.content);
        }
    }
    // Without a tree the path is opened as named, links and all.
    EXPECT_TRUE(FileReader::OpenRegular(tree.top + "/a/escape"));
}

// A listed link has its target's metadata only when the target lies
// inside the walk's tree; else its own, as a dangling link has.
TEST(WalkBase, ALinkOutOfTheTreeIsListedWithItsOwnMetadata) {
    LinkedTree tree;
    WalkBase base(tree.top);
    EntryList found;
    const ListingPlace where{FolderPlace{&base, true, {}}};
    ASSERT_TRUE(ListFolder(tree.top + "/a/", IncludePatterns({"*"}), {}, found, where));
    const struct {
        const char* name;
        bool directory;
        uint64_t size;  // of the target, or of the link itself
    } cases[] = {
        {"to-b", true, 0},    {"rel", false, 6},     {"up", false, 1},   {"abs", false, 6},
        {"to-out", false, 9}, {"escape", false, 20}, {"etc", false, 13}, {"proc", false, 28},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t k = 0;
        while (k < found.Count() && found.Name(k) != c.name) ++k;
        ASSERT_LT(k, found.Count());
        DirEntry e;
        found.Get(k, e);
        EXPECT_TRUE(e.isSymlink);
        EXPECT_EQ(e.IsDirectory(), c.directory);
        EXPECT_EQ(e.Size(), c.size);
    }
}

}  // namespace
}  // namespace kelvane::os
