#include "engine/folder_listing.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <optional>
#include <utility>

#include "os/file_reader.h"

namespace kelvane {
namespace {

// Queries read.names[which[k]] (which null: every name) into
// read.entries[k]; the dots of a folder met inside the walk by their names
// alone (it is no file-system root, and no row is made of them). Tells
// whether the folder is a root.
// Where the metadata comes from: the folder's reader, or a kept read.
struct MetadataSource {
    std::function<Result<void>(const os::FolderNames& names, std::span<const uint32_t> asked,
                               const os::QueryOptions& options,
                               const os::FolderReader::StatusSink& sink)>
        query;
    std::function<bool()> isFileSystemRoot;
};

MetadataSource FromReader(os::FolderReader& reader, const ListingPlace& where) {
    return {[&reader, &where](const os::FolderNames& names, std::span<const uint32_t> asked,
                              const os::QueryOptions& options,
                              const os::FolderReader::StatusSink& sink) {
                return reader.Query(names, asked, options, sink, where.parallel, where.cancel);
            },
            [&reader] { return reader.IsFileSystemRoot(); }};
}

Result<void> QueryInto(const MetadataSource& source, FolderRead& read,
                       const std::vector<uint32_t>* which, const ListingPlace& where) {
    const os::FolderNames& names = read.names;
    const bool dotsByName = where.place.isSubfolder;
    const std::size_t count = which ? which->size() : names.Count();
    const auto nameAt = [&](std::size_t k) { return which ? (*which)[k] : uint32_t(k); };
    read.entries.Clear();
    if (where.keepIdentities) read.entries.KeepIdentities();
    read.entries.Reserve(count);
    read.entryOf.clear();
    if (which) read.entryOf.assign(names.Count(), FolderRead::kNone);
    read.found.assign(count, 0);
    os::DirEntry e;
    for (std::size_t k = 0; k < count; ++k) {
        const uint32_t i = nameAt(k);
        if (which) read.entryOf[i] = uint32_t(k);
        read.entries.AddName(names.Name(i), names.ShortName(i));
        if (!dotsByName || !names.IsDotEntry(i)) continue;
        FillEntry(DotEntryStatus(), names.Name(i), e);
        read.entries.SetMetadata(k, e);
        read.found[k] = 1;
    }
    // "." and ".." as the queries found them: [0] ".", [1] "..".
    std::array<std::optional<os::FolderIdentity>, 2> dots;
    const auto sink = [&](std::size_t k, const os::EntryStatus& status) {
        const uint32_t i = nameAt(k);
        os::DirEntry entry;
        FillEntry(status, names.Name(i), entry);
        // The listing's own look at the file, which tells it unchanged later
        // without another one (a link's target may change without the link).
        if (where.keepIdentities && status.changedNs != 0 && !status.isSymlink &&
            os::IsRegularFileMode(status.mode))
            entry.identity = os::FileIdentity{status.device, status.inode, status.size,
                                              status.modifiedNs, status.changedNs};
        read.entries.SetMetadata(k, entry);
        read.found[k] = 1;
        if (names.IsDotEntry(i))
            dots[names.SystemName(i).size() - 1] = os::FolderIdentity{status.device, status.inode};
    };
    os::QueryOptions options;
    options.everyName = !which;
    options.skipDotEntries = dotsByName;
    // "." and ".." name the folder itself, which is no entry gone missing.
    if (where.notQueried)
        options.notQueried = [&](std::size_t k, const Error& error) {
            if (!names.IsDotEntry(nameAt(k))) where.notQueried(names.Name(nameAt(k)), error);
        };
    const auto asked = which ? std::span<const uint32_t>(*which) : std::span<const uint32_t>();
    if (auto queried = source.query(names, asked, options, sink); !queried) return queried;
    // The root of a file system has no parent: "." and ".." are the same
    // folder there, and the Windows search reports neither for a root.
    read.isRoot = false;
    if (dots[0] && dots[1])
        read.isRoot = dots[0]->device == dots[1]->device && dots[0]->inode == dots[1]->inode;
    else if (dots[0] || dots[1])
        read.isRoot = source.isFileSystemRoot();
    return {};
}

// The metadata the scan kept (the dots are known by their names): the
// entries asked for that were there, as the scan found them.
MetadataSource FromKept(const KeptRead& kept) {
    return {[&kept](const os::FolderNames& names, std::span<const uint32_t> asked,
                    const os::QueryOptions& options, const os::FolderReader::StatusSink& sink) {
                // Name i's status is the one of the non-dot names before it.
                std::vector<uint32_t> statusOf(names.Count(), FolderRead::kNone);
                for (uint32_t i = 0, n = 0; i < names.Count(); ++i)
                    if (!names.IsDotEntry(i)) statusOf[i] = n++;
                const std::size_t count = options.everyName ? names.Count() : asked.size();
                for (std::size_t k = 0; k < count; ++k) {
                    const uint32_t s = statusOf[options.everyName ? k : asked[k]];
                    if (s != FolderRead::kNone && kept.found[s]) sink(k, kept.statuses[s]);
                }
                return Result<void>();
            },
            [] { return false; }};
}

// Whether each entry of read goes into a list: found, not a root's dot,
// kept by keep.
std::vector<uint8_t> EntriesThatGo(const FolderRead& read, const EntryFilter& keep) {
    std::vector<uint8_t> goes(read.entries.Count(), 0);
    os::DirEntry e;
    for (std::size_t k = 0; k < goes.size(); ++k) {
        if (!read.found[k]) continue;
        if (read.isRoot && IsDotEntry(read.entries.Name(k))) continue;
        if (keep) {
            read.entries.Get(k, e);
            if (!keep(e)) continue;
        }
        goes[k] = 1;
    }
    return goes;
}

// The list out of read: the entries each pattern takes, pattern by pattern,
// each run sorted.
void Assemble(FolderRead& read, const PatternMatches& matches, const EntryFilter& keep,
              os::EntryList& out) {
    const std::vector<uint8_t> goes = EntriesThatGo(read, keep);
    std::vector<uint8_t>().swap(read.found);
    const os::EntryList& entries = read.entries;
    const auto nameOf = [&](std::size_t k) { return entries.Name(k); };
    const NameOrder order(entries.Count(), nameOf);
    std::vector<uint8_t> used(entries.Count(), 0);
    std::vector<uint32_t> listed;  // the entries in list order
    bool repeats = false;
    const auto take = [&](uint32_t k) {
        if (k == FolderRead::kNone || !goes[k]) return;
        repeats = repeats || used[k];
        used[k] = 1;
        listed.push_back(k);
    };
    for (std::size_t p = 0; p < matches.all.size(); ++p) {
        const std::size_t first = listed.size();
        if (matches.all[p]) {
            listed.reserve(listed.size() + entries.Count());
            for (std::size_t k = 0; k < entries.Count(); ++k) take(uint32_t(k));
        } else {
            for (const uint32_t i : matches.indices[p]) take(read.EntryOf(i));
        }
        order.Sort(std::span<uint32_t>(listed).subspan(first), nameOf);
    }
    std::vector<uint32_t>().swap(read.entryOf);
    if (repeats || !out.Empty()) return out.AppendSelected(entries, listed);
    // Each entry once: the list is read's own, reordered in place, the
    // entries left out after those listed and then dropped.
    const std::size_t kept = listed.size();
    for (std::size_t k = 0; k < entries.Count(); ++k)
        if (!used[k]) listed.push_back(uint32_t(k));
    out = std::move(read.entries);
    out.Arrange(0, listed, kept);
}

// The subfolder search: counts (when given) every entry into it.
Result<void> SearchSubfolders(const std::string& folderPath, std::vector<os::DirEntry>& out,
                              os::FolderCounts* counts, const os::FolderPlace& place,
                              const std::function<void(KeptRead&)>* keep = nullptr) {
    out.clear();
    if (counts) *counts = {};
    auto reader = os::FolderReader::Open(folderPath, place);
    if (!reader) return reader.error();
    os::FolderNames names;
    if (auto read = reader->ReadNames(names); !read) return read;
    // Plain files and links need no query to be left out (links to folders
    // are not walked); a counting search queries every entry.
    const auto mayBeFolder = [&](uint32_t i) {
        return names.Type(i) == os::NameType::Directory || names.Type(i) == os::NameType::Unknown;
    };
    std::vector<uint32_t> which;
    for (uint32_t i = 0; i < names.Count(); ++i)
        if (!names.IsDotEntry(i) && (counts || mayBeFolder(i))) which.push_back(i);
    os::QueryOptions options;
    // A counting search reads every folder whole anyway: it needs no hint.
    options.askHoldsNoFolders = !counts;
    // A read with an entry passed over is not whole: it is not kept (the
    // listing reads the folder again, and names what it cannot query).
    bool whole = true;
    options.failsOnResource = [&](std::size_t k) {
        const bool fails = mayBeFolder(which[k]);
        whole = whole && fails;
        return fails;
    };
    options.notQueried = [&](std::size_t, const Error&) { whole = false; };
    KeptRead kept;
    if (keep) kept.statuses.resize(which.size()), kept.found.assign(which.size(), 0);
    // The queries run on this thread, in order.
    const auto sink = [&](std::size_t k, const os::EntryStatus& status) {
        if (keep) kept.statuses[k] = status, kept.found[k] = 1;
        if (counts && status.IsDirectory()) ++counts->folders;
        if (counts && !status.IsDirectory()) ++counts->files, counts->size += status.size;
        if (!mayBeFolder(which[k]) || !status.IsDirectory() || status.isSymlink) return;
        out.emplace_back();
        FillEntry(status, names.Name(which[k]), out.back());
        out.back().name = names.Name(which[k]);
    };
    auto queried = reader->Query(names, which, options, sink);
    if (!queried) {
        out.clear();
        if (counts) *counts = {};
        return queried;
    }
    const auto nameOf = [&](std::size_t k) { return std::string_view(out[k].name); };
    std::vector<uint32_t> order(out.size());
    std::iota(order.begin(), order.end(), 0u);
    NameOrder(out.size(), nameOf).Sort(order, nameOf);
    std::vector<os::DirEntry> sorted;
    sorted.reserve(out.size());
    for (const uint32_t k : order) sorted.push_back(std::move(out[k]));
    out.swap(sorted);
    if (keep && whole) {
        kept.names = std::move(names);
        (*keep)(kept);
    }
    return {};
}

}  // namespace

Result<void> FindSubfolders(const std::string& folderPath, std::vector<os::DirEntry>& out,
                            const os::FolderPlace& place) {
    return SearchSubfolders(folderPath, out, nullptr, place);
}

Result<void> FindSubfolders(const std::string& folderPath, std::vector<os::DirEntry>& out,
                            os::FolderCounts& counts, const os::FolderPlace& place,
                            const std::function<void(KeptRead&)>& keep) {
    return SearchSubfolders(folderPath, out, &counts, place, keep ? &keep : nullptr);
}

Result<void> ReadFolderWhole(const std::string& folder, const ListingPlace& where,
                             FolderRead& out) {
    auto reader = os::FolderReader::Open(folder, where.place, where.top);
    if (!reader) return reader.error();
    if (auto read = reader->ReadNames(out.names, where.cancel); !read) return read;
    return QueryInto(FromReader(reader.value(), where), out, nullptr, where);
}

Result<void> ListIncluded(FolderRead& read, const IncludePatterns& patterns,
                          const EntryFilter& keep, os::EntryList& out,
                          const std::atomic<bool>* cancel) {
    PatternMatches matches;
    if (auto matched = patterns.Match(read.names, matches, cancel); !matched) return matched;
    Assemble(read, matches, keep, out);
    return {};
}

namespace {

// Lists read, whose names are there, querying through source only the
// names some pattern takes.
Result<void> ListRead(FolderRead& read, const MetadataSource& source,
                      const IncludePatterns& patterns, const EntryFilter& keep, os::EntryList& out,
                      const ListingPlace& where) {
    PatternMatches matches;
    if (auto matched = patterns.Match(read.names, matches, where.cancel); !matched) return matched;
    // Each name some pattern takes is queried once, whichever patterns take
    // it; where one takes every name, so does the query.
    const bool every = std::find(matches.all.begin(), matches.all.end(), true) != matches.all.end();
    std::vector<uint32_t> which;
    if (!every) {
        which.reserve(std::size_t(std::count(matches.taken.begin(), matches.taken.end(), 1)));
        for (std::size_t i = 0; i < matches.taken.size(); ++i)
            if (matches.taken[i]) which.push_back(uint32_t(i));
    }
    std::vector<uint8_t>().swap(matches.taken);
    if (auto queried = QueryInto(source, read, every ? nullptr : &which, where); !queried)
        return queried;
    std::vector<uint32_t>().swap(which);
    read.names.Clear();
    Assemble(read, matches, keep, out);
    return {};
}

}  // namespace

Result<void> ListFolder(const std::string& folder, const IncludePatterns& patterns,
                        const EntryFilter& keep, os::EntryList& out, const ListingPlace& where) {
    // Nothing to look for: the folder is not even opened.
    if (patterns.MatchNothing()) return {};
    auto reader = os::FolderReader::Open(folder, where.place, where.top);
    if (!reader) return reader.error();
    FolderRead read;
    if (auto names = reader->ReadNames(read.names, where.cancel); !names) return names;
    return ListRead(read, FromReader(reader.value(), where), patterns, keep, out, where);
}

Result<void> ListKept(KeptRead& kept, const IncludePatterns& patterns, const EntryFilter& keep,
                      os::EntryList& out, const ListingPlace& where) {
    if (patterns.MatchNothing()) return {};
    FolderRead read;
    read.names = std::move(kept.names);
    ListingPlace subfolder = where;
    subfolder.place.isSubfolder = true;  // the scan keeps no top folder's read
    auto listed = ListRead(read, FromKept(kept), patterns, keep, out, subfolder);
    kept = {};
    return listed;
}

}  // namespace kelvane
