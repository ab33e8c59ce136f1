#include "checksum/checksum_batch.h"

#include <algorithm>
#include <vector>

#include "checksum/hash_calculator.h"
#include "os/file_reader.h"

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

constexpr std::optional<DigestAlgorithm> LaneAlgorithm(ChecksumKind kind) {
    switch (kind) {
        case ChecksumKind::MD2:
            return DigestAlgorithm::MD2;
        case ChecksumKind::MD4:
            return DigestAlgorithm::MD4;
        case ChecksumKind::MD5:
            return DigestAlgorithm::MD5;
        case ChecksumKind::SHA:
            return DigestAlgorithm::SHA1;
        default:
            return std::nullopt;
    }
}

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
            path[path.size() - name.size() - 1] != '/')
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
                                    ChecksumBuffer& buffer) const {
    for (std::size_t i = 0; i < files.size(); ++i) out[i] = {};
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
        group.file.push_back(i);
        group.bytes.emplace_back(arena + group.used, got.value());
        group.used += got.value();
    }
    Flush(group, out);
    return ComputeLarge(files, large, out, buffer);
}

ChecksumBatch::LargeFileShare ChecksumBatch::ShareLargeFiles(std::size_t largeFiles,
                                                             unsigned workers) const {
    std::size_t kinds = 0;
    bool lanes = false;
    for (std::size_t k = 0; k < kChecksumKinds; ++k) {
        if (!m_set.Has(ChecksumKind(k))) continue;
        ++kinds;
        lanes = lanes || ChecksumKind(k) == ChecksumKind::MD4 ||
                ChecksumKind(k) == ChecksumKind::MD5 || ChecksumKind(k) == ChecksumKind::SHA;
    }
    LargeFileShare share;
    if (!lanes || largeFiles < 2 || workers == 0) return share;
    // A group can keep about one processor busy per checksum, so
    // workers / kinds groups at once fill the machine; the files are spread
    // over that many. Fewer, fuller groups would leave processors idle (a lane
    // runs at its own pace, slower than nettle's one stream); more, emptier
    // ones would spend processor time on idle lanes.
    const std::size_t slots = std::max<std::size_t>(1, workers / kinds);
    share.together =
        std::clamp<std::size_t>((largeFiles + slots - 1) / slots, 1, ChecksumSet::kMaxGroup);
    // The processors left to each group that runs at once, three at most
    // (about one per checksum of the usual three; the threads share one read
    // of the files). A group that has only its own processor (the machine is
    // full) keeps to its worker's thread.
    constexpr std::size_t kMaxThreads = 3;
    const std::size_t groups = (largeFiles + share.together - 1) / share.together;
    share.threads = unsigned(
        std::clamp<std::size_t>(workers / std::min<std::size_t>(groups, workers), 1, kMaxThreads));
    return share;
}

Result<void> ChecksumBatch::ComputeLarge(std::span<const BatchFile> files,
                                         std::span<const std::size_t> large,
                                         std::span<ChecksumTexts> out,
                                         ChecksumBuffer& buffer) const {
    if (large.size() == 1) {
        // Alone, nettle's one stream and a thread per checksum are faster.
        const std::size_t i = large[0];
        return m_set.ComputeFile(std::string(files[i].path), *files[i].entry, out[i], buffer);
    }
    std::vector<std::string> paths;
    paths.reserve(large.size());
    std::vector<GroupFile> group;
    for (std::size_t i : large) {
        paths.emplace_back(files[i].path);
        group.push_back({&paths.back(), files[i].entry, &out[i]});
    }
    return m_set.ComputeFiles(group, buffer, buffer.groupThreads, m_forced);
}

}  // namespace kelvane
