#include "checksum/checksum_batch.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "checksum/hash_calculator.h"
#include "os/file_reader.h"
#include "text/path_syntax.h"

namespace kelvane {
namespace {

using checksum::DigestAlgorithm;

// A file below this size is read in one read (ChecksumSet reads such files
// so too) and goes into the lanes.
constexpr uint64_t kSmallFile = ChecksumBatch::kLargeFile;
// A group of small files read whole fills at most the buffer's room; a full
// one is hashed and the room reused, so memory stays bounded whatever the
// batch.
constexpr std::size_t kArena = ChecksumBuffer::kFilesSize;

// The folder of the small files being read, held open while they are: each
// file is then opened by its name in it, not by its whole path. Files come
// folder by folder, so one folder is held at a time. Lives on one thread.
class FolderOfFiles {
public:
    // tree: the worker's hold on the walk's top (null: none).
    explicit FolderOfFiles(os::WalkBase* tree) : m_tree(tree) {}

    Result<os::FileReader> OpenRegular(std::string_view path, const std::string& name) {
        // The path is the folder's and the name's (a batch file's path is
        // made so); anything else is opened by its path.
        if (name.empty() || path.size() <= name.size() ||
            path.substr(path.size() - name.size()) != name ||
            !text::IsPathSeparator(path[path.size() - name.size() - 1]))
            return os::FileReader::OpenRegular(std::string(path), m_tree);
        const std::string_view folder = path.substr(0, path.size() - name.size());
        if (folder != m_path && !m_byPath) {
            m_path.assign(folder);
            auto opened = os::FileFolder::Open(m_path, m_tree);
            m_folder = opened ? std::move(opened.value()) : os::FileFolder();
        }
        // A folder that cannot be opened so: by path, to fail or not as
        // before.
        if (!m_folder.IsOpen()) return os::FileReader::OpenRegular(std::string(path), m_tree);
        auto reader = os::FileReader::OpenRegularIn(m_folder, name);
        if (!reader && reader.error().Is(SystemCause::Resource)) {
            // Out of descriptors (a low limit): the folder's is given back
            // and the rest opened by path, one descriptor at a time.
            m_folder = os::FileFolder();
            m_byPath = true;
            return os::FileReader::OpenRegular(std::string(path), m_tree);
        }
        return reader;
    }

private:
    os::WalkBase* m_tree;
    std::string m_path;
    os::FileFolder m_folder;
    bool m_byPath = false;
};

}  // namespace

// The small files read so far, waiting to be hashed together.
struct ChecksumBatch::Group {
    std::vector<std::size_t> file;  // index in the batch
    std::vector<std::span<const uint8_t>> bytes;
    std::size_t used = 0;  // bytes of the arena taken
    std::vector<ChecksumKind> laneKinds, otherKinds;
    std::vector<uint8_t> digests;
};

ChecksumBatch::ChecksumBatch(const ChecksumSet& set, std::optional<checksum::LaneKernel> kernel)
    : m_set(set) {
    const std::optional<checksum::LaneKernel> forced =
        kernel ? kernel : checksum::LaneKernelFromEnvironment();
    m_forced = forced;
    for (std::size_t a = 0; a < m_kernels.size(); ++a)
        m_kernels[a] = checksum::ResolveLaneKernel(DigestAlgorithm(a), forced);
    m_use = forced ? checksum::LaneUse::AllInLanes : checksum::LaneUse::Balanced;
}

void ChecksumBatch::Flush(Group& group, std::span<ChecksumTexts> out) const {
    for (std::size_t g = 0; g < group.file.size(); ++g)
        m_set.ComputeBytes(group.bytes[g], group.otherKinds, out[group.file[g]]);
    for (ChecksumKind kind : group.laneKinds) {
        const DigestAlgorithm algorithm = *LaneAlgorithm(kind);
        const std::size_t size = checksum::DigestSize(algorithm);
        group.digests.resize(group.file.size() * size);
        checksum::DigestMessages(algorithm, m_kernels[std::size_t(algorithm)], group.bytes,
                                 group.digests, m_use);
        for (std::size_t g = 0; g < group.file.size(); ++g)
            out[group.file[g]][std::size_t(kind)] =
                DigestText({group.digests.data() + g * size, size});
    }
    group.file.clear();
    group.bytes.clear();
    group.used = 0;
}

Result<void> ChecksumBatch::Compute(std::span<const BatchFile> files, std::span<ChecksumTexts> out,
                                    ChecksumBuffer& buffer,
                                    std::span<std::optional<os::FileIdentity>> after) const {
    for (std::size_t i = 0; i < files.size(); ++i) out[i] = {};
    for (auto& identity : after) identity.reset();
    if (m_set.Empty()) return {};
    Group group;
    for (std::size_t k = 0; k < kChecksumKinds; ++k) {
        if (!m_set.Has(ChecksumKind(k))) continue;
        (LaneAlgorithm(ChecksumKind(k)) ? group.laneKinds : group.otherKinds)
            .push_back(ChecksumKind(k));
    }
    if (group.laneKinds.empty()) {
        // Nothing to put side by side.
        for (std::size_t i = 0; i < files.size(); ++i)
            if (auto one =
                    m_set.ComputeFile(std::string(files[i].path), *files[i].entry, out[i], buffer);
                !one)
                return one;
        return {};
    }

    uint8_t* arena = buffer.Files();
    std::vector<std::size_t> large;  // read block by block, after the small ones
    FolderOfFiles folder(buffer.tree);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const os::DirEntry& entry = *files[i].entry;
        const std::string path(files[i].path);
        // What ComputeFile leaves empty without opening anything.
        if (entry.IsDirectory() || m_set.Aborted()) continue;
        if (entry.mode != 0 && !os::IsRegularFileMode(entry.mode)) continue;
        if (entry.Size() >= kSmallFile) {
            large.push_back(i);
            continue;
        }
        if (group.used + entry.Size() + 1 > kArena) Flush(group, out);

        auto reader = folder.OpenRegular(path, entry.name);
        if (!reader) {
            // Out of descriptors or memory is no unreadable file.
            if (reader.error().Is(SystemCause::Resource)) return reader.error();
            continue;  // unreadable: the fields stay empty
        }
        const uint64_t size = reader->Size();
        if (size >= kSmallFile || group.used + size + 1 > kArena) {
            // It grew since the walk saw it.
            if (auto one = m_set.ComputeFile(path, entry, out[i], buffer); !one) return one;
            continue;
        }
        // One byte more than the size shows whether the file ended there.
        auto got = reader->Read(arena + group.used, std::size_t(size) + 1);
        if (!got) {
            if (got.error().Is(SystemCause::Resource)) return got.error();
            continue;
        }
        m_set.CountRead(got.value());
        if (got.value() > size) {
            // Growing while read: the streaming path reads it to its end.
            if (auto one = m_set.ComputeFile(path, entry, out[i], buffer); !one) return one;
            continue;
        }
        // From the descriptor: no second lookup of the name.
        if (!after.empty()) after[i] = reader->Identify();
        group.file.push_back(i);
        group.bytes.emplace_back(arena + group.used, got.value());
        group.used += got.value();
    }
    Flush(group, out);
    return ComputeLarge(files, large, out, buffer);
}

std::size_t ChecksumBatch::LaneFill() const {
    // The lanes of the widest kernel of the run's digests.
    std::size_t fill = 1;
    for (std::size_t k = 0; k < kChecksumKinds; ++k)
        if (const auto algorithm = LaneAlgorithm(ChecksumKind(k));
            algorithm && m_set.Has(ChecksumKind(k)))
            fill =
                std::max(fill, checksum::LaneCount(m_kernels[std::size_t(*algorithm)], *algorithm));
    return std::min(fill, ChecksumSet::kMaxGroup);
}

std::size_t ChecksumBatch::Alone(std::span<const uint64_t> sizes) const {
    if (sizes.size() < 2) return sizes.size();
    // A forced kernel keeps every file in its lanes (to check the kernel).
    if (m_forced) return 0;
    // The costliest digest of the run decides: the others follow its files.
    std::optional<DigestAlgorithm> costliest;
    double cost = 0;
    for (std::size_t k = 0; k < kChecksumKinds; ++k) {
        const auto algorithm = LaneAlgorithm(ChecksumKind(k));
        if (!algorithm || !m_set.Has(ChecksumKind(k))) continue;
        const DigestAlgorithm a = *algorithm;
        const double c = BlockCost(ChecksumKind(k)) *
                         checksum::MeasuredLaneCosts()
                             .call[std::size_t(a)][std::size_t(m_kernels[std::size_t(a)])];
        if (!costliest || c > cost) costliest = a, cost = c;
    }
    if (!costliest) return sizes.size();
    const std::size_t apart =
        checksum::LongestApart(sizes, *costliest, m_kernels[std::size_t(*costliest)]);
    // One file left is no group.
    return apart + 1 >= sizes.size() ? sizes.size() : apart;
}

ChecksumBatch::LargeFileShare ChecksumBatch::ShareLargeFiles(std::span<const uint64_t> sizes,
                                                             unsigned workers) const {
    LargeFileShare share;
    std::size_t fill = LaneFill();
    if (fill < 2 || sizes.size() < 2 || workers == 0) return share;
    // The largest files that are better alone (in lanes they would run on
    // at a lane's pace, the others long done) each go to a worker of their
    // own, side by side with the groups.
    std::vector<uint64_t> largestFirst(sizes.begin(), sizes.end());
    std::sort(largestFirst.begin(), largestFirst.end(), std::greater<>());
    const std::size_t alone = Alone(largestFirst);
    if (alone) share.aloneFrom = largestFirst[alone - 1];
    const std::size_t grouped = sizes.size() - alone;
    if (grouped < 2) return share;
    // As few groups as fill the lanes, of nearly equal size: a lane kernel
    // costs the same whether its lanes are full or not, so a group of a few
    // files pays for the lanes of many. The processors are kept busy by the
    // other folders' groups in the pipeline's window, and by each group's
    // threads.
    const std::size_t groups = (grouped + fill - 1) / fill;
    share.together = (grouped + groups - 1) / groups;
    // The processors left to each group that runs at once, three at most
    // (about one per checksum of the usual three; the threads share one read
    // of the files). A group that has only its own processor (the machine is
    // full) keeps to its worker's thread.
    constexpr std::size_t kMaxThreads = 3;
    share.threads = unsigned(
        std::clamp<std::size_t>(workers / std::min<std::size_t>(groups, workers), 1, kMaxThreads));
    return share;
}

Result<void> ChecksumBatch::ComputeLarge(std::span<const BatchFile> files,
                                         std::span<const std::size_t> large,
                                         std::span<ChecksumTexts> out,
                                         ChecksumBuffer& buffer) const {
    // The largest files that are better alone first; the rest in entry
    // order, as they lie in their folders.
    std::vector<std::size_t> order(large.begin(), large.end());
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return files[a].entry->Size() > files[b].entry->Size();
    });
    std::vector<uint64_t> sizes;
    for (std::size_t i : order) sizes.push_back(files[i].entry->Size());
    const std::size_t alone = Alone(sizes);
    for (std::size_t a = 0; a < alone; ++a) {
        // Alone, nettle's one stream and a thread per checksum.
        const std::size_t i = order[a];
        if (auto one =
                m_set.ComputeFile(std::string(files[i].path), *files[i].entry, out[i], buffer);
            !one)
            return one;
    }
    std::vector<std::size_t> rest(order.begin() + std::ptrdiff_t(alone), order.end());
    if (rest.empty()) return {};
    std::sort(rest.begin(), rest.end());
    std::vector<std::string> paths;
    paths.reserve(rest.size());
    std::vector<GroupFile> group;
    for (std::size_t i : rest) {
        paths.emplace_back(files[i].path);
        group.push_back({&paths.back(), files[i].entry, &out[i]});
    }
    return m_set.ComputeFiles(group, buffer, buffer.groupThreads, m_forced);
}

}  // namespace kelvane
