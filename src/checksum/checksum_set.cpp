#include "checksum/checksum_set.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "checksum/crc_calculator.h"
#include "checksum/hash_calculator.h"
#include "checksum/multi_digest.h"
#include "os/file_reader.h"
#include "os/spin_wait_lock.h"
#include "os/word_wait.h"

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
// error or when the run is aborted, an error when the machine ran short.
Result<bool> FeedSequential(os::FileReader& reader, std::vector<StreamSum>& sums,
                            const std::atomic<bool>& abort, uint8_t* buffer,
                            std::atomic<uint64_t>& bytesRead, FileRead& file) {
    const auto failed = [](const Error& error) -> Result<bool> {
        if (error.Is(SystemCause::Resource)) return error;
        return false;
    };
    const uint64_t size = reader.Size();
    if (size < kBlock) {
        // A small file comes in one read; asking for one byte more shows
        // whether it ended where its size said.
        auto got = reader.Read(buffer, std::size_t(size) + 1);
        if (!got) return failed(got.error());
        bytesRead.fetch_add(got.value(), std::memory_order_relaxed);
        for (auto& s : sums) s.Update(buffer, got.value());
        if (got.value() <= size) return true;
    } else {
        reader.AdviseSequential();
    }
    for (;;) {
        if (abort) return false;
        auto got = reader.Read(buffer, kBlock);
        if (!got) return failed(got.error());
        if (got.value() == 0) return true;
        bytesRead.fetch_add(got.value(), std::memory_order_relaxed);
        file.Count(got.value());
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

    // The caller's thread reads (its descriptors are its own), the crew's
    // threads consume, one consumer each. False when the read failed.
    bool Run(os::Executor::Crew& crew, const FillFn& fill, const ConsumeFn& consume) {
        bool readOk = false;
        (void)crew.Run([&](unsigned t) {
            if (t > 0) return Consume(t - 1, consume);
            readOk = Produce(fill);
            Stop();
        });
        return readOk;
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

// Fans one file's blocks out to idle threads of the executor, the sums
// shared among them; false when none was idle (nothing was read). shortage:
// a read failed because the machine ran short.
bool FanOutFile(os::Executor& executor, os::FileReader& reader, std::vector<StreamSum>& sums,
                const std::atomic<bool>& abort, uint8_t* buffer, std::atomic<uint64_t>& bytesRead,
                FileRead& file, bool& readOk, std::optional<Error>& shortage) {
    os::Executor::Crew crew = executor.ClaimIdle(unsigned(sums.size()));
    const std::size_t consumers = crew.Count();
    if (consumers == 0) return false;
    std::size_t length[kSlots] = {};
    reader.AdviseSequential();
    FanOut fanOut(consumers, abort);
    readOk = fanOut.Run(
        crew,
        [&](std::size_t slot) {
            auto got = reader.Read(buffer + slot * kSlot, kSlot);
            if (!got) {
                if (got.error().Is(SystemCause::Resource)) shortage = got.error();
                return FanOut::Fill::Failed;
            }
            if (got.value() == 0) return FanOut::Fill::End;
            bytesRead.fetch_add(got.value(), std::memory_order_relaxed);
            file.Count(got.value());
            length[slot] = got.value();
            return FanOut::Fill::Filled;
        },
        [&](std::size_t consumer, std::size_t slot) {
            for (std::size_t i = consumer; i < sums.size(); i += consumers)
                sums[i].Update(buffer + slot * kSlot, length[slot]);
        });
    return true;
}

}  // namespace

// Only the proportions matter (a group's work shared among its threads, the
// digest that decides which files leave the lanes), and they differ between
// processors (SHA-NI, the CRC kernels): timed, not written down.
double BlockCost(ChecksumKind kind) {
    static const std::array<double, kChecksumKinds> costs = [] {
        std::array<double, kChecksumKinds> cost{};
        std::vector<uint8_t> data(std::size_t(16) << 10);
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 167 + (i >> 8));
        for (std::size_t k = 0; k < kChecksumKinds; ++k) {
            // MD2 runs at tens of MB/s: a smaller sample keeps this short.
            const std::size_t bytes =
                ChecksumKind(k) == ChecksumKind::MD2 ? data.size() / 16 : data.size();
            cost[k] = checksum::LeastTime([&] {
                          StreamSum sum{ChecksumKind(k)};
                          sum.Update(data.data(), bytes);
                          (void)sum.Finish();
                      }) /
                      double(bytes / 64);
        }
        return cost;
    }();
    return costs[std::size_t(kind)];
}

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

Result<void> ChecksumSet::ComputeFile(const std::string& path, const os::DirEntry& entry,
                                      ChecksumTexts& out, ChecksumBuffer& buffer) const {
    out = {};
    if (Empty() || entry.IsDirectory() || *m_abort) return {};
    // Special files are never opened: a FIFO would wait for a writer, a
    // device could have no end. A mode of 0 means the walk knew none; the
    // open then checks.
    if (entry.mode != 0 && !os::IsRegularFileMode(entry.mode)) return {};

    auto reader = os::FileReader::OpenRegular(path, buffer.tree);
    if (!reader) {
        // Out of descriptors or memory is no unreadable file.
        if (reader.error().Is(SystemCause::Resource)) return reader.error();
        return {};  // unreadable: the fields stay empty
    }

    std::vector<ChecksumKind> kinds;
    std::vector<StreamSum> sums;
    for (std::size_t k = 0; k < kChecksumKinds; ++k)
        if (m_present[k]) {
            kinds.push_back(ChecksumKind(k));
            sums.emplace_back(ChecksumKind(k));
        }

    // A file read in more than one block is one a row may wait for.
    FileRead read(reader->Size() >= kBlock ? m_reading.get() : nullptr, path, reader->Size(),
                  &buffer.whileReading);
    bool readOk = false;
    bool done = false;
    std::optional<Error> shortage;
    if (sums.size() > 1 && reader->Size() >= kFanOutSize && buffer.executor)
        done = FanOutFile(*buffer.executor, reader.value(), sums, *m_abort, buffer.Block(),
                          *m_bytesRead, read, readOk, shortage);
    if (shortage) return *shortage;
    if (!done) {
        auto fed =
            FeedSequential(reader.value(), sums, *m_abort, buffer.Block(), *m_bytesRead, read);
        if (!fed) return fed.error();
        readOk = fed.value();
    }
    if (!readOk) return {};
    for (std::size_t i = 0; i < sums.size(); ++i) out[std::size_t(kinds[i])] = sums[i].Finish();
    return {};
}

}  // namespace kelvane

namespace kelvane {
namespace {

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
            return DigestText({lanes->Digest(m), checksum::DigestSize(*LaneAlgorithm(kind))});
        return sums[m].Finish();
    }
};

// The threads of a group over one read of its members: a small ring of
// slots, each holding the next piece of every member, hashed by every
// thread for its kinds and read again once all have passed it. A thread
// that would wait for a slot reads the next free one instead, so reading
// goes to whichever threads have time for it, several slots at once; the
// slots are handed out in order. A thread reads through readers of its
// own (its descriptor table may be its own); one that has none only hashes. Each byte is copied out
// of the page cache once, and every kind sees the same bytes. A waiting thread spins for a few
// microseconds at most (os::SpinBriefly), then sleeps.
class GroupRing {
public:
    GroupRing(std::vector<GroupMember>& members, uint8_t* area, std::size_t piece,
              std::size_t slots, std::size_t threads, const std::atomic<bool>& abort,
              std::atomic<uint64_t>& bytesRead, std::deque<FileRead>& reads)
        : m_members(members),
          m_area(area),
          m_piece(piece),
          m_threads(unsigned(threads)),
          m_abort(abort),
          m_bytesRead(bytesRead),
          m_reads(reads),
          m_stopped(members.size()),
          m_ended(members.size(), 0),
          m_failed(members.size(), 0),
          m_slots(slots) {
        for (std::size_t i = 0; i < slots; ++i) {
            Slot& slot = m_slots[i];
            slot.pieces.resize(members.size());
            slot.last.resize(members.size());
            slot.failed.resize(members.size());
            slot.freeFor.store(i, std::memory_order_relaxed);
        }
    }

    // One thread's part: every slot in turn through its kinds, until the
    // members end or the run is aborted. readers: this thread's, one per
    // member, or empty when it cannot read (some thread must).
    void Run(std::span<GroupSum* const> sums, std::span<const os::FileReader* const> readers) {
        for (uint64_t seq = 0;; ++seq) {
            Slot& slot = Take(seq, readers);
            if (slot.end) return;
            for (GroupSum* sum : sums) sum->Update(slot.pieces, slot.last);
            if (slot.pending.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                slot.freeFor.store(seq + m_slots.size(), std::memory_order_release);
                Wake();
            }
        }
    }

    // After Run on every thread.
    bool Aborted() const { return m_aborted; }
    bool Failed(std::size_t m) const { return m_failed[m] != 0; }
    // Whether member m's read failed because the machine ran short.
    bool Short(std::size_t m) const { return m_failed[m] == kShort; }

private:
    struct Slot {
        std::vector<std::span<const uint8_t>> pieces;
        std::vector<uint8_t> last;
        std::vector<uint8_t>
            failed;        // the read of this piece failed (kShort: the machine ran short)
        bool end = false;  // nothing in it: the threads stop here
        // The threads yet to hash it.
        std::atomic<unsigned> pending{0};
        // The slot number it may be filled with next, once its last
        // thread has passed it.
        std::atomic<uint64_t> freeFor{0};
    };

    static constexpr uint8_t kShort = 2;

    Slot& SlotOf(uint64_t seq) { return m_slots[std::size_t(seq % m_slots.size())]; }

    // Slot seq once it is there, meanwhile reading the next free ones.
    Slot& Take(uint64_t seq, std::span<const os::FileReader* const> readers) {
        for (;;) {
            const uint32_t progress = m_progress.load(std::memory_order_acquire);
            if (m_published.load(std::memory_order_acquire) > seq) return SlotOf(seq);
            uint64_t claimed = m_claimed.load(std::memory_order_relaxed);
            if (!readers.empty() &&
                SlotOf(claimed).freeFor.load(std::memory_order_acquire) == claimed &&
                m_claimed.compare_exchange_strong(claimed, claimed + 1,
                                                  std::memory_order_acq_rel)) {
                Fill(claimed, readers);
                continue;
            }
            WaitFor(progress);
        }
    }

    // Reads slot seq: the piece at seq of every member, then, once the slots
    // before it are out, drops what follows a member's end or failure and
    // hands it out.
    void Fill(uint64_t seq, std::span<const os::FileReader* const> readers) {
        Slot& slot = SlotOf(seq);
        const std::size_t n = m_members.size();
        const bool aborted = m_abort;
        uint8_t* area = m_area + std::size_t(seq % m_slots.size()) * n * m_piece;
        for (std::size_t m = 0; m < n && !aborted; ++m) {
            slot.pieces[m] = {};
            slot.last[m] = 0;
            slot.failed[m] = 0;
            if (m_stopped[m].load(std::memory_order_relaxed)) continue;
            uint8_t* to = area + m * m_piece;
            auto got = readers[m]->ReadAt(seq * m_piece, to, m_piece);
            if (!got) {
                slot.failed[m] = got.error().Is(SystemCause::Resource) ? kShort : 1;
                continue;
            }
            // ReadAt fills the piece up to the end of the file.
            slot.last[m] = got.value() < m_piece;
            slot.pieces[m] = {to, got.value()};
        }
        for (;;) {
            const uint32_t progress = m_progress.load(std::memory_order_acquire);
            if (m_published.load(std::memory_order_acquire) == seq) break;
            // A slot before was the last: no thread takes this one.
            if (m_over.load(std::memory_order_acquire)) return;
            WaitFor(progress);
        }
        // The slots before are out: the members' state is this thread's.
        slot.end = true;
        if (aborted) {
            m_aborted = true;
        } else {
            for (std::size_t m = 0; m < n; ++m) {
                if (m_ended[m] || m_failed[m]) {
                    // Read before its end was known: what follows it is not its.
                    slot.pieces[m] = {};
                    slot.last[m] = 0;
                    continue;
                }
                slot.end = false;
                if (slot.failed[m]) {
                    // Its lanes and sums take nothing more; its result is not read.
                    m_failed[m] = slot.failed[m];
                } else {
                    m_ended[m] = slot.last[m];
                    m_bytesRead.fetch_add(slot.pieces[m].size(), std::memory_order_relaxed);
                    m_reads[m].Count(slot.pieces[m].size());
                }
                if (m_failed[m] || m_ended[m]) m_stopped[m].store(1, std::memory_order_relaxed);
            }
        }
        if (slot.end) m_over.store(true, std::memory_order_release);
        slot.pending.store(m_threads, std::memory_order_relaxed);
        m_published.store(seq + 1, std::memory_order_release);
        Wake();
    }

    void Wake() {
        m_progress.fetch_add(1, std::memory_order_seq_cst);
        if (m_sleepers.load(std::memory_order_seq_cst) != 0) os::WakeAll(m_progress);
    }

    // Until another thread hands out or frees a slot since progress was read.
    void WaitFor(uint32_t progress) {
        if (os::SpinBriefly([&] { return m_progress.load(std::memory_order_acquire) != progress; }))
            return;
        m_sleepers.fetch_add(1, std::memory_order_seq_cst);
        if (m_progress.load(std::memory_order_seq_cst) == progress)
            os::WaitWhile(m_progress, progress);
        m_sleepers.fetch_sub(1, std::memory_order_relaxed);
    }

    std::vector<GroupMember>& m_members;
    uint8_t* const m_area;
    const std::size_t m_piece;
    const unsigned m_threads;
    const std::atomic<bool>& m_abort;
    std::atomic<uint64_t>& m_bytesRead;
    std::deque<FileRead>& m_reads;  // one per member
    // Members no slot need read any more (a hint: the slots are handed out
    // by what m_ended and m_failed say).
    std::vector<std::atomic<uint8_t>> m_stopped;
    // Each member's state as of the slots handed out; only the thread
    // handing out a slot touches them, in slot order.
    std::vector<uint8_t> m_ended, m_failed;
    bool m_aborted = false;
    std::atomic<bool> m_over{false};  // the last slot is out
    std::vector<Slot> m_slots;
    std::atomic<uint64_t> m_published{0};  // slots handed out, in order
    std::atomic<uint64_t> m_claimed{0};    // slots a thread has begun to fill
    std::atomic<uint32_t> m_progress{0};   // bumped at every hand-out and free
    std::atomic<unsigned> m_sleepers{0};
};

}  // namespace

Result<void> ChecksumSet::ComputeFiles(std::span<const GroupFile> files, ChecksumBuffer& buffer,
                                       unsigned threads,
                                       std::optional<checksum::LaneKernel> forced) const {
    if (files.size() > kMaxGroup) {
        for (std::size_t at = 0; at < files.size(); at += kMaxGroup)
            if (auto group = ComputeFiles(files.subspan(at, std::min(kMaxGroup, files.size() - at)),
                                          buffer, threads, forced);
                !group)
                return group;
        return {};
    }
    for (const GroupFile& f : files) *f.out = {};
    if (Empty() || *m_abort) return {};
    std::vector<GroupMember> members;
    std::deque<FileRead> reads;  // one per member, registered while the group reads
    uint64_t total = 0;
    std::size_t taken = 0;  // files this group has dealt with; the rest follow it
    for (; taken < files.size(); ++taken) {
        const GroupFile& f = files[taken];
        // As ComputeFile: directories and special files are not opened, an
        // unreadable file keeps empty fields.
        if (f.entry->IsDirectory()) continue;
        if (f.entry->mode != 0 && !os::IsRegularFileMode(f.entry->mode)) continue;
        auto reader = os::FileReader::OpenRegular(*f.path, buffer.tree);
        if (!reader) {
            if (!reader.error().Is(SystemCause::Resource)) continue;
            // Out of descriptors: the group shrinks to the files it holds,
            // unless it holds none.
            if (members.empty()) return reader.error();
            break;
        }
        total += reader->Size();
        reader->AdviseSequential();
        reads.emplace_back(m_reading.get(), *f.path, reader->Size(), &buffer.whileReading);
        members.push_back({&f, std::move(reader.value())});
    }
    const std::size_t n = members.size();
    if (n == 0) return {};

    std::vector<GroupSum> sums;
    std::vector<double> cost;  // of a block of every member
    for (std::size_t k = 0; k < kChecksumKinds; ++k) {
        if (!m_present[k]) continue;
        GroupSum& sum = sums.emplace_back();
        sum.kind = ChecksumKind(k);
        if (const auto algorithm = LaneAlgorithm(sum.kind)) {
            const checksum::LaneKernel kernel =
                forced ? checksum::ResolveLaneKernel(*algorithm, forced)
                       : checksum::StreamKernel(*algorithm, n);
            sum.lanes = std::make_unique<checksum::LaneStreams>(
                *algorithm, kernel, n,
                forced ? checksum::LaneUse::AllInLanes : checksum::LaneUse::Balanced);
            cost.push_back(checksum::StreamCost(*algorithm, sum.lanes->Kernel(), n) *
                           BlockCost(sum.kind));
        } else {
            for (std::size_t m = 0; m < n; ++m) sum.sums.emplace_back(sum.kind);
            cost.push_back(double(n) * BlockCost(sum.kind));
        }
    }

    // The kinds shared among the threads, the costliest first, each to the
    // least loaded one. A small group stays on the caller's thread.
    std::size_t threadCount = total < kFanOutSize ? 1 : threads ? threads : sums.size();
    threadCount = std::clamp<std::size_t>(threadCount, 1, sums.size());

    // The threads of a group wait on each other's progress: only threads
    // idle right now may join it, never ones that would have to be queued.
    std::optional<os::Executor::Crew> crew;
    if (threadCount > 1 && buffer.executor) {
        crew.emplace(buffer.executor->ClaimIdle(unsigned(threadCount - 1)));
        threadCount = 1 + crew->Count();
    } else {
        threadCount = 1;
    }
    std::vector<std::vector<GroupSum*>> jobs(threadCount);
    {
        std::vector<double> load(threadCount, 0);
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
    // The ring's slots in the worker's group buffer: one slot alone when the
    // caller's thread does it all, a few for threads to run ahead of each
    // other by; pieces small enough that the slots stay in the processors'
    // caches, large enough that reads are few.
    constexpr std::size_t kPiece = std::size_t(64) << 10;
    constexpr std::size_t kRingSlots = 4;
    const std::size_t slots = threadCount == 1 ? 1 : kRingSlots;
    const std::size_t piece = std::min(kPiece, ChecksumBuffer::kGroupSize / slots / n / 64 * 64);
    std::optional<GroupRing> ring;
    ring.emplace(members, buffer.Group(), piece, slots, threadCount, *m_abort, *m_bytesRead, reads);
    std::vector<const os::FileReader*> ownReaders;
    for (const GroupMember& m : members) ownReaders.push_back(&m.reader);
    if (!crew) {
        ring->Run(jobs[0], ownReaders);
    } else {
        (void)crew->Run([&](unsigned t) {
            if (t == 0) return ring->Run(jobs[0], ownReaders);
            // The members opened again on this thread, so that it reads too.
            std::vector<os::FileReader> again;
            std::vector<const os::FileReader*> readers;
            for (const GroupMember& m : members) {
                auto reader = m.reader.OpenedAgain();
                if (!reader) break;
                again.push_back(std::move(reader.value()));
            }
            if (again.size() == members.size())
                for (const os::FileReader& r : again) readers.push_back(&r);
            ring->Run(jobs[t], readers);
        });
    }

    if (ring->Aborted()) return {};  // every field stays empty
    for (std::size_t m = 0; m < n; ++m) {
        if (ring->Short(m)) return OutOfMemoryError();
        if (ring->Failed(m)) continue;  // a read failed: the fields stay empty
        const GroupFile& f = *members[m].file;
        for (GroupSum& sum : sums) (*f.out)[std::size_t(sum.kind)] = sum.Finish(m);
    }
    if (taken == files.size()) return {};
    // The files the group could not hold, once its descriptors are closed.
    ring.reset();
    crew.reset();
    members.clear();
    return ComputeFiles(files.subspan(taken), buffer, threads, forced);
}

}  // namespace kelvane
