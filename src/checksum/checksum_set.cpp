#include "checksum/checksum_set.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "checksum/crc_calculator.h"
#include "checksum/hash_calculator.h"
#include "checksum/multi_digest.h"
#include "os/file_reader.h"

namespace kelvane {
namespace {

// One read block (ChecksumBuffer).
constexpr std::size_t kBlock = std::size_t(1) << 20;
// Above this size each checksum gets a thread of its own, so that the slowest
// does not hold the others back on a large file.
constexpr uint64_t kFanOutSize = uint64_t(4) << 20;
// The block is cut into this many slots for the fan-out.
constexpr std::size_t kSlots = 4;
constexpr std::size_t kSlot = kBlock / kSlots;

constexpr int32_t kCalgOf[kChecksumKinds] = {0,        1,        kCalgMD2,   kCalgMD4,
                                             kCalgMD5, kCalgSHA, kCalgSHA256};

constexpr std::optional<checksum::DigestAlgorithm> StreamLaneAlgorithm(ChecksumKind kind) {
    switch (kind) {
        case ChecksumKind::MD4:
            return checksum::DigestAlgorithm::MD4;
        case ChecksumKind::MD5:
            return checksum::DigestAlgorithm::MD5;
        case ChecksumKind::SHA:
            return checksum::DigestAlgorithm::SHA1;
        default:
            return std::nullopt;
    }
}

// One selected checksum, fed block by block.
class StreamSum {
public:
    explicit StreamSum(ChecksumKind kind) : m_isCrc(kind <= ChecksumKind::CRC32) {
        if (m_isCrc)
            m_crc.Algorithm(kCalgOf[std::size_t(kind)]);
        else
            m_ok = m_crypt.EncryptionAlgorithm(kCalgOf[std::size_t(kind)]);
    }
    void Update(const uint8_t* data, std::size_t n) {
        if (m_isCrc)
            m_crc.Update(data, n);
        else
            m_ok = m_ok && m_crypt.Update(data, n);
    }
    std::optional<std::string> Finish() {
        if (m_isCrc) return m_crc.Finish();
        std::string text = m_ok ? m_crypt.Finish() : std::string();
        if (text.empty()) return std::nullopt;
        return text;
    }

private:
    bool m_isCrc;
    bool m_ok = true;
    clsCRC m_crc;
    cCrypt m_crypt;
};

// Reads the file in blocks and feeds every sum from each; false on a read
// error or when the run is aborted.
bool FeedSequential(os::FileReader& reader, std::vector<StreamSum>& sums,
                    const std::atomic<bool>& abort, uint8_t* buffer,
                    std::atomic<uint64_t>& bytesRead) {
    const uint64_t size = reader.Size();
    if (size < kBlock) {
        // A small file comes in one read; asking for one byte more shows
        // whether it ended where its size said.
        auto got = reader.Read(buffer, std::size_t(size) + 1);
        if (!got) return false;
        bytesRead.fetch_add(got.value(), std::memory_order_relaxed);
        for (auto& s : sums) s.Update(buffer, got.value());
        if (got.value() <= size) return true;
    } else {
        reader.AdviseSequential();
    }
    for (;;) {
        if (abort) return false;
        auto got = reader.Read(buffer, kBlock);
        if (!got) return false;
        if (got.value() == 0) return true;
        bytesRead.fetch_add(got.value(), std::memory_order_relaxed);
        for (auto& s : sums) s.Update(buffer, got.value());
    }
}

// The reading thread fills the slots in turn; each consumer's thread takes
// every slot in order, and a slot is refilled once every consumer has taken
// it. fill(slot) reads into the slot and says whether there is more:
// Filled, End (nothing in the slot), or Failed. consume(consumer, slot)
// works on a filled slot.
class FanOut {
public:
    enum class Fill { Filled, End, Failed };
    using FillFn = std::function<Fill(std::size_t slot)>;
    using ConsumeFn = std::function<void(std::size_t consumer, std::size_t slot)>;

    FanOut(std::size_t consumers, const std::atomic<bool>& abort)
        : m_consumers(consumers), m_abort(abort) {}

    // False when the threads could not be started (nothing was read).
    bool Run(const FillFn& fill, const ConsumeFn& consume, bool& readOk) {
        std::vector<std::thread> threads;
        try {
            for (std::size_t i = 0; i < m_consumers; ++i)
                threads.emplace_back([this, i, &consume] { Consume(i, consume); });
        } catch (const std::system_error&) {
            Stop();
            for (auto& t : threads) t.join();
            return false;
        }
        readOk = Produce(fill);
        Stop();
        for (auto& t : threads) t.join();
        return true;
    }

private:
    bool Produce(const FillFn& fill) {
        for (uint64_t seq = 0;; ++seq) {
            const std::size_t slot = seq % kSlots;
            {
                std::unique_lock lock(m_mutex);
                m_freed.wait(lock, [&] { return m_pending[slot] == 0; });
            }
            if (m_abort) return false;
            const Fill got = fill(slot);
            if (got == Fill::Failed) return false;
            if (got == Fill::End) return true;
            {
                std::lock_guard lock(m_mutex);
                m_pending[slot] = int(m_consumers);
                ++m_published;
            }
            m_filled.notify_all();
        }
    }

    void Consume(std::size_t consumer, const ConsumeFn& consume) {
        for (uint64_t next = 0;; ++next) {
            const std::size_t slot = next % kSlots;
            {
                std::unique_lock lock(m_mutex);
                m_filled.wait(lock, [&] { return m_published > next || m_end; });
                if (m_published <= next) return;
            }
            consume(consumer, slot);
            bool last;
            {
                std::lock_guard lock(m_mutex);
                last = --m_pending[slot] == 0;
            }
            if (last) m_freed.notify_one();
        }
    }

    void Stop() {
        {
            std::lock_guard lock(m_mutex);
            m_end = true;
        }
        m_filled.notify_all();
    }

    const std::size_t m_consumers;
    const std::atomic<bool>& m_abort;
    std::mutex m_mutex;
    std::condition_variable m_filled, m_freed;
    int m_pending[kSlots] = {};
    uint64_t m_published = 0;
    bool m_end = false;
};

// Fans one file's blocks out to one thread per sum; false when the threads
// could not be started.
bool FanOutFile(os::FileReader& reader, std::vector<StreamSum>& sums,
                const std::atomic<bool>& abort, uint8_t* buffer, std::atomic<uint64_t>& bytesRead,
                bool& readOk) {
    std::size_t length[kSlots] = {};
    reader.AdviseSequential();
    FanOut fanOut(sums.size(), abort);
    return fanOut.Run(
        [&](std::size_t slot) {
            auto got = reader.Read(buffer + slot * kSlot, kSlot);
            if (!got) return FanOut::Fill::Failed;
            if (got.value() == 0) return FanOut::Fill::End;
            bytesRead.fetch_add(got.value(), std::memory_order_relaxed);
            length[slot] = got.value();
            return FanOut::Fill::Filled;
        },
        [&](std::size_t i, std::size_t slot) {
            sums[i].Update(buffer + slot * kSlot, length[slot]);
        },
        readOk);
}

}  // namespace

uint8_t* ChecksumBuffer::Block() {
    if (!m_block) m_block.reset(new uint8_t[kBlock]);
    return m_block.get();
}

uint8_t* ChecksumBuffer::Group() {
    if (!m_group) m_group.reset(new uint8_t[kGroupSize]);
    return m_group.get();
}

uint8_t* ChecksumBuffer::Files() {
    if (!m_files) m_files.reset(new uint8_t[kFilesSize]);
    return m_files.get();
}

bool ChecksumSet::Add(ChecksumKind kind) {
    m_present[std::size_t(kind)] = true;
    return true;
}

bool ChecksumSet::Empty() const {
    for (bool p : m_present)
        if (p) return false;
    return true;
}

void ChecksumSet::ComputeBytes(std::span<const uint8_t> bytes, std::span<const ChecksumKind> kinds,
                               ChecksumTexts& out) const {
    for (ChecksumKind kind : kinds) {
        StreamSum sum(kind);
        sum.Update(bytes.data(), bytes.size());
        out[std::size_t(kind)] = sum.Finish();
    }
}

void ChecksumSet::ComputeFile(const std::string& path, const os::DirEntry& entry,
                              ChecksumTexts& out, ChecksumBuffer& buffer) const {
    out = {};
    if (Empty() || entry.IsDirectory() || *m_abort) return;
    // Special files are never opened: a FIFO would wait for a writer, a
    // device could have no end. A mode of 0 means the walk knew none; the
    // open then checks.
    if (entry.mode != 0 && !os::IsRegularFileMode(entry.mode)) return;

    auto reader = os::FileReader::OpenRegular(path);
    if (!reader) return;  // unreadable: the fields stay empty

    std::vector<ChecksumKind> kinds;
    std::vector<StreamSum> sums;
    for (std::size_t k = 0; k < kChecksumKinds; ++k)
        if (m_present[k]) {
            kinds.push_back(ChecksumKind(k));
            sums.emplace_back(ChecksumKind(k));
        }

    bool readOk = false;
    bool done = false;
    if (sums.size() > 1 && reader->Size() >= kFanOutSize)
        done = FanOutFile(reader.value(), sums, *m_abort, buffer.Block(), *m_bytesRead, readOk);
    if (!done)
        readOk = FeedSequential(reader.value(), sums, *m_abort, buffer.Block(), *m_bytesRead);
    if (!readOk) return;
    for (std::size_t i = 0; i < sums.size(); ++i) out[std::size_t(kinds[i])] = sums[i].Finish();
}

}  // namespace kelvane

namespace kelvane {
namespace {

// Rough processor time of one 64-byte block of one file, in nanoseconds on
// the machine the benchmarks ran on (bench_checksum): only the proportions
// matter, to share a group's work among its threads.
constexpr double kReadCost = 10;  // the copy out of the page cache

double BlockCost(ChecksumKind kind) {
    switch (kind) {
        case ChecksumKind::CRC16:
            return 28;
        case ChecksumKind::CRC32:
            return 13;
        case ChecksumKind::MD2:
            return 7000;
        case ChecksumKind::MD4:
            return 64;
        case ChecksumKind::MD5:
            return 101;
        case ChecksumKind::SHA:
            return checksum::ProcessorLaneFeatures().sha ? 38 : 267;
        case ChecksumKind::SHA256:
            return checksum::ProcessorLaneFeatures().sha ? 46 : 61;
    }
    return 100;
}

// One file of a group.
struct GroupMember {
    const GroupFile* file;
    os::FileReader reader;
};

// One kind over the whole group: lane streams, or a sum per member.
struct GroupSum {
    ChecksumKind kind;
    std::unique_ptr<checksum::LaneStreams> lanes;
    std::vector<StreamSum> sums;

    // The next piece of every member; last[m] != 0 ends member m.
    void Update(std::span<const std::span<const uint8_t>> pieces, std::span<const uint8_t> last) {
        if (lanes) return lanes->Update(pieces, last);
        for (std::size_t m = 0; m < pieces.size(); ++m)
            if (!pieces[m].empty()) sums[m].Update(pieces[m].data(), pieces[m].size());
    }

    std::optional<std::string> Finish(std::size_t m) {
        if (lanes)
            return DigestText({lanes->Digest(m), checksum::DigestSize(*StreamLaneAlgorithm(kind))});
        return sums[m].Finish();
    }
};

// What one thread of a group read of each member.
struct GroupReads {
    std::vector<uint64_t> bytes;
    std::vector<uint8_t> failed;
    bool aborted = false;
};

// One thread's share of a group: it reads every member itself, piece by
// piece into its own small buffer (still in its cache when hashed), and
// feeds its kinds. Threads never wait for each other: a block handed from
// one thread to another costs more than reading it again from the page
// cache.
void RunGroupJob(std::vector<GroupMember>& members, std::span<GroupSum* const> sums,
                 uint8_t* buffer, std::size_t piece, const std::atomic<bool>& abort,
                 std::atomic<uint64_t>* bytesRead, GroupReads& reads) {
    const std::size_t n = members.size();
    reads.bytes.assign(n, 0);
    reads.failed.assign(n, 0);
    std::vector<uint8_t> ended(n, 0);
    std::vector<std::span<const uint8_t>> pieces(n);
    std::vector<uint8_t> last(n, 0);
    for (;;) {
        if (abort) {
            reads.aborted = true;
            return;
        }
        bool any = false;
        for (std::size_t m = 0; m < n; ++m) {
            pieces[m] = {};
            last[m] = 0;
            if (ended[m] || reads.failed[m]) continue;
            any = true;
            uint8_t* at = buffer + m * piece;
            auto got = members[m].reader.ReadAt(reads.bytes[m], at, piece);
            if (!got) {
                // Its lanes and sums take nothing more; its result is not read.
                reads.failed[m] = 1;
                continue;
            }
            // ReadAt fills the piece up to the end of the file.
            if (got.value() < piece) last[m] = ended[m] = 1;
            pieces[m] = {at, got.value()};
            reads.bytes[m] += got.value();
            if (bytesRead) bytesRead->fetch_add(got.value(), std::memory_order_relaxed);
        }
        if (!any) return;
        for (GroupSum* sum : sums) sum->Update(pieces, last);
    }
}

}  // namespace

void ChecksumSet::ComputeFiles(std::span<const GroupFile> files, ChecksumBuffer& buffer,
                               unsigned threads, std::optional<checksum::LaneKernel> forced) const {
    if (files.size() > kMaxGroup) {
        for (std::size_t at = 0; at < files.size(); at += kMaxGroup)
            ComputeFiles(files.subspan(at, std::min(kMaxGroup, files.size() - at)), buffer, threads,
                         forced);
        return;
    }
    for (const GroupFile& f : files) *f.out = {};
    if (Empty() || *m_abort) return;
    std::vector<GroupMember> members;
    uint64_t total = 0;
    for (const GroupFile& f : files) {
        // As ComputeFile: directories and special files are not opened, an
        // unreadable file keeps empty fields.
        if (f.entry->IsDirectory()) continue;
        if (f.entry->mode != 0 && !os::IsRegularFileMode(f.entry->mode)) continue;
        auto reader = os::FileReader::OpenRegular(*f.path);
        if (!reader) continue;
        total += reader->Size();
        reader->AdviseSequential();
        members.push_back({&f, std::move(reader.value())});
    }
    const std::size_t n = members.size();
    if (n == 0) return;

    std::vector<GroupSum> sums;
    std::vector<double> cost;  // of a block of every member
    for (std::size_t k = 0; k < kChecksumKinds; ++k) {
        if (!m_present[k]) continue;
        GroupSum& sum = sums.emplace_back();
        sum.kind = ChecksumKind(k);
        if (const auto algorithm = StreamLaneAlgorithm(sum.kind)) {
            const checksum::LaneKernel kernel =
                forced ? checksum::ResolveLaneKernel(*algorithm, forced)
                       : checksum::StreamKernel(*algorithm, n);
            sum.lanes = std::make_unique<checksum::LaneStreams>(*algorithm, kernel, n);
            cost.push_back(checksum::StreamCost(*algorithm, sum.lanes->Kernel(), n) *
                           BlockCost(sum.kind));
        } else {
            for (std::size_t m = 0; m < n; ++m) sum.sums.emplace_back(sum.kind);
            cost.push_back(double(n) * BlockCost(sum.kind));
        }
    }

    // The kinds shared among the threads, the costliest first, each to the
    // least loaded one; every thread also reads the files. A small group
    // stays on the caller's thread.
    std::size_t threadCount = total < kFanOutSize ? 1 : threads ? threads : sums.size();
    threadCount = std::clamp<std::size_t>(threadCount, 1, sums.size());
    std::vector<std::vector<GroupSum*>> jobs(threadCount);
    {
        std::vector<double> load(threadCount, double(n) * kReadCost);
        std::vector<std::size_t> order(sums.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return cost[a] > cost[b]; });
        for (std::size_t i : order) {
            const std::size_t t =
                std::size_t(std::min_element(load.begin(), load.end()) - load.begin());
            jobs[t].push_back(&sums[i]);
            load[t] += cost[i];
        }
    }
    // Each thread's pieces in the worker's group buffer: small enough to stay
    // in its cache, large enough that reads are few.
    constexpr std::size_t kPiece = std::size_t(64) << 10;
    const std::size_t piece =
        std::min(kPiece, ChecksumBuffer::kGroupSize / threadCount / n / 64 * 64);
    uint8_t* area = buffer.Group();
    std::vector<GroupReads> reads(threadCount);

    // The other threads start together once all could be made; if one
    // cannot, those made do nothing and the caller's thread does it all.
    std::mutex gate;
    std::condition_variable opened;
    int state = 0;  // 0 waiting, 1 go, 2 cancelled
    std::vector<std::thread> helpers;
    try {
        for (std::size_t t = 1; t < threadCount; ++t)
            helpers.emplace_back([&, t] {
                {
                    std::unique_lock lock(gate);
                    opened.wait(lock, [&] { return state != 0; });
                    if (state == 2) return;
                }
                RunGroupJob(members, jobs[t], area + t * n * piece, piece, *m_abort, nullptr,
                            reads[t]);
            });
    } catch (const std::system_error&) {
        for (std::size_t t = 1; t < threadCount; ++t)
            jobs[0].insert(jobs[0].end(), jobs[t].begin(), jobs[t].end());
        threadCount = 1;
    }
    {
        std::lock_guard lock(gate);
        state = threadCount > 1 ? 1 : 2;
    }
    opened.notify_all();
    RunGroupJob(members, jobs[0], area, piece, *m_abort, m_bytesRead.get(), reads[0]);
    for (auto& h : helpers) h.join();

    for (std::size_t t = 0; t < threadCount; ++t)
        if (reads[t].aborted) return;  // every field stays empty
    for (std::size_t m = 0; m < n; ++m) {
        bool failed = false, changed = false;
        for (std::size_t t = 0; t < threadCount; ++t) {
            failed = failed || reads[t].failed[m];
            changed = changed || reads[t].bytes[m] != reads[0].bytes[m];
        }
        if (failed) continue;  // a read failed: the fields stay empty
        const GroupFile& f = *members[m].file;
        if (changed) {
            // It grew or shrank while the threads read it: read alone, so
            // that every field is of the same bytes.
            ComputeFile(*f.path, *f.entry, *f.out, buffer);
            continue;
        }
        for (GroupSum& sum : sums) (*f.out)[std::size_t(sum.kind)] = sum.Finish(m);
    }
}

}  // namespace kelvane
