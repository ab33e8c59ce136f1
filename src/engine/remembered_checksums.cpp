#include "engine/remembered_checksums.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "os/file_reader.h"

namespace kelvane {
namespace {

using KindMask = std::array<bool, kChecksumKinds>;

// The folders of one call's files, each held open once so that their files
// are looked up by name.
class Folders {
public:
    explicit Folders(os::WalkBase* tree) : m_tree(tree) {}

    // The identity of the file at path (name its last part); nothing when it
    // cannot be had.
    std::optional<os::FileIdentity> Identify(std::string_view path, const std::string& name) {
        const std::string_view folder = path.substr(0, path.size() - name.size());
        if (folder != m_path || !m_folder) {
            m_path = std::string(folder);
            auto opened = os::FileFolder::Open(m_path, m_tree);
            m_folder = opened ? std::optional(std::move(opened.value())) : std::nullopt;
        }
        return m_folder ? m_folder->Identify(name) : std::nullopt;
    }

private:
    os::WalkBase* m_tree;
    std::string m_path;
    std::optional<os::FileFolder> m_folder;
};

}  // namespace

Result<void> ComputeRemembering(const ChecksumSet& set, const ChecksumBatch& batch,
                                ChecksumMemory& memory, std::span<const BatchFile> files,
                                std::span<ChecksumTexts> out, ChecksumBuffer& buffer) {
    KindMask wanted{};
    for (std::size_t k = 0; k < kChecksumKinds; ++k) wanted[k] = set.Has(ChecksumKind(k));

    // What each file is now, and what is remembered of it; no file is read
    // before this moment.
    const int64_t readFrom = memory.Now();
    Folders folders(buffer.tree);
    std::vector<std::optional<os::FileIdentity>> before(files.size());
    std::vector<os::FileIdentity> known;
    std::vector<std::size_t> knownAt;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const os::DirEntry& e = *files[i].entry;
        out[i] = {};
        // A link's target may change while the link stays as it is.
        if (e.IsDirectory() || e.isSymlink || !os::IsRegularFileMode(e.mode)) continue;
        // The listing's look, when it kept one, saves looking again.
        before[i] = e.identity ? e.identity : folders.Identify(files[i].path, e.name);
        if (!before[i]) continue;
        known.push_back(*before[i]);
        knownAt.push_back(i);
    }
    std::vector<ChecksumTexts> recalled(known.size());
    memory.Recall(known, recalled);
    // What is remembered of a kind this run does not ask for stays
    // remembered when the file's entry is written again.
    std::vector<ChecksumTexts> kept(files.size());
    for (std::size_t j = 0; j < known.size(); ++j) {
        const std::size_t i = knownAt[j];
        for (std::size_t k = 0; k < kChecksumKinds; ++k) {
            if (!wanted[k]) continue;
            out[i][k] = std::move(recalled[j][k]);
            recalled[j][k].reset();
        }
        kept[i] = std::move(recalled[j]);
    }

    // The rest is read: the files that lack the same kinds together, with
    // only those kinds.
    std::vector<std::size_t> left;
    std::vector<KindMask> missing(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        bool any = false;
        for (std::size_t k = 0; k < kChecksumKinds; ++k) {
            missing[i][k] = wanted[k] && !out[i][k];
            any = any || missing[i][k];
        }
        if (any) left.push_back(i);
    }
    std::vector<RememberedFile> remember;
    while (!left.empty()) {
        const KindMask mask = missing[left.front()];
        std::vector<std::size_t> group, rest;
        for (std::size_t i : left) (missing[i] == mask ? group : rest).push_back(i);
        left = std::move(rest);

        std::vector<BatchFile> some;
        some.reserve(group.size());
        for (std::size_t i : group) some.push_back(files[i]);
        std::vector<ChecksumTexts> computed(group.size());
        std::vector<std::optional<os::FileIdentity>> read(group.size());
        Result<void> done;
        if (mask == wanted) {
            done = batch.Compute(some, computed, buffer, read);
        } else {
            const ChecksumSet only = set.Only(mask);
            done = ChecksumBatch(only).Compute(some, computed, buffer, read);
        }
        if (!done) return done;
        for (std::size_t g = 0; g < group.size(); ++g) {
            const std::size_t i = group[g];
            bool whole = true;
            for (std::size_t k = 0; k < kChecksumKinds; ++k) {
                if (mask[k]) out[i][k] = std::move(computed[g][k]);
                whole = whole && (!wanted[k] || out[i][k]);
            }
            // Cut short by a cancel, unreadable, or changed while read: not
            // the checksums of the identity seen before.
            if (!whole || !before[i] || set.Aborted()) continue;
            // The file read is the one seen before, unchanged since: its
            // bytes are that identity's. Asked of the open file where the
            // batch kept it, of the name otherwise.
            const auto after =
                read[g] ? read[g] : folders.Identify(files[i].path, files[i].entry->name);
            if (after != before[i]) continue;
            for (std::size_t k = 0; k < kChecksumKinds; ++k)
                if (wanted[k]) kept[i][k] = out[i][k];
            remember.push_back(RememberedFile{*after, std::move(kept[i]), readFrom});
        }
    }
    if (!remember.empty()) memory.Remember(remember);
    return {};
}

}  // namespace kelvane
