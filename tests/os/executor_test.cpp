#include "os/executor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "os/file_reader.h"
#include "os/output_file.h"
#include "support/failing_starter.h"
#include "support/temp_tree.h"

namespace kelvane::os {
namespace {

using test::FailingAfter;

// Until every pool thread is idle again (a task that ended may still be on
// its way back).
void UntilAllIdle(Executor& executor) {
    for (int i = 0; i < 2000; ++i) {
        if (executor.ClaimIdle(executor.Threads()).Count() == executor.Threads()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FAIL() << "the pool's threads never came back";
}

TEST(Executor, EveryTaskRunsOnceWhateverThePoolFromNoneUp) {
    for (unsigned threads : {0u, 1u, 2u, 6u}) {
        SCOPED_TRACE(threads);
        Executor executor(threads);
        EXPECT_EQ(executor.Threads(), threads > 1 ? threads : 0);
        std::vector<std::atomic<int>> ran(500);
        TaskGroup group(executor);
        for (auto& r : ran) group.Run([&r] { ++r; });
        EXPECT_TRUE(group.Wait());
        for (auto& r : ran) EXPECT_EQ(r.load(), 1);
    }
}

TEST(Executor, AStarterThatFailsLeavesThePoolWithTheThreadsThatStarted) {
    for (unsigned allowed : {0u, 1u, 3u}) {
        SCOPED_TRACE(allowed);
        Executor executor(8, FailingAfter(allowed));
        EXPECT_EQ(executor.Threads(), allowed);
        std::atomic<int> sum{0};
        TaskGroup group(executor);
        for (int i = 1; i <= 100; ++i) group.Run([&sum, i] { sum += i; });
        EXPECT_TRUE(group.Wait());
        EXPECT_EQ(sum.load(), 5050);
        // With none, every part runs on the caller's thread.
        std::set<std::thread::id> where;
        std::mutex m;
        executor.Parts()(20, [&](std::size_t) {
            std::lock_guard lock(m);
            where.insert(std::this_thread::get_id());
        });
        if (allowed == 0) {
            EXPECT_EQ(where, std::set{std::this_thread::get_id()});
        }
        UntilAllIdle(executor);
        EXPECT_EQ(executor.ClaimIdle(8).Count(), allowed);
    }
}

// The caller helps: a task that waits for tasks of its own, on a pool whose
// every thread is taken by such a task, still ends (the waiting threads
// run what they wait for).
TEST(Executor, TasksThatWaitForTasksEndOnAFullPool) {
    Executor executor(3);
    std::atomic<int> leaves{0};
    TaskGroup outer(executor);
    for (int i = 0; i < 12; ++i)
        outer.Run([&] {
            TaskGroup inner(executor);
            for (int j = 0; j < 10; ++j) inner.Run([&] { ++leaves; });
            EXPECT_TRUE(inner.Wait());
        });
    EXPECT_TRUE(outer.Wait());
    EXPECT_EQ(leaves.load(), 120);
}

TEST(Executor, WhatATaskThrowsComesBackFromWaitAsAnError) {
    const struct {
        const char* name;
        std::function<void()> fail;
        int number;
    } cases[] = {
        {"bad_alloc", [] { throw std::bad_alloc(); }, ENOMEM},
        {"system_error", [] { throw std::system_error(EIO, std::generic_category()); }, EIO},
    };
    for (const auto& c : cases) {
        for (unsigned threads : {0u, 4u}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(threads));
            Executor executor(threads);
            std::atomic<int> others{0};
            TaskGroup group(executor);
            for (int i = 0; i < 20; ++i)
                group.Run([&, i] {
                    if (i == 7) c.fail();
                    ++others;
                });
            auto waited = group.Wait();
            ASSERT_FALSE(waited);
            EXPECT_EQ(waited.error().number, c.number);
            EXPECT_EQ(others.load(), 19);  // the rest still ran
            EXPECT_TRUE(group.Wait());     // heard once
        }
    }
}

TEST(Executor, PartsRunEachPartOnceAndThrowWhatAPartThrew) {
    Executor executor(4);
    std::vector<std::atomic<int>> seen(1000);
    executor.Parts()(seen.size(), [&](std::size_t i) { ++seen[i]; });
    for (auto& s : seen) EXPECT_EQ(s.load(), 1);
    std::atomic<int> ran{0};
    EXPECT_THROW(executor.Parts()(50,
                                  [&](std::size_t i) {
                                      ++ran;
                                      if (i == 3) throw std::runtime_error("part");
                                  }),
                 std::runtime_error);
    EXPECT_EQ(ran.load(), 50);
}

// Bodies that wait on each other get only threads that are idle: never more
// than are free, and all of them at the same time.
TEST(Executor, ClaimingGivesAtMostTheIdleThreadsAndRunsThemSideBySide) {
    Executor executor(4);
    ASSERT_EQ(executor.Threads(), 4u);
    UntilAllIdle(executor);
    {
        Executor::Crew two = executor.ClaimIdle(2);
        EXPECT_EQ(two.Count(), 2u);
        // Two are held: no more than the other two for anyone else.
        EXPECT_EQ(executor.ClaimIdle(8).Count(), 2u);
    }
    UntilAllIdle(executor);
    // A task busy on one thread leaves three.
    std::atomic<bool> release{false}, started{false};
    TaskGroup busy(executor);
    busy.Run([&] {
        started = true;
        while (!release) std::this_thread::yield();
    });
    while (!started) std::this_thread::yield();
    Executor::Crew crew = executor.ClaimIdle(8);
    EXPECT_EQ(crew.Count(), 3u);
    // Every body waits until all have begun: this ends only if they run at once.
    std::atomic<unsigned> arrived{0};
    std::set<std::thread::id> threads;
    std::mutex m;
    auto ran = crew.Run([&, all = crew.Count() + 1](unsigned) {
        {
            std::lock_guard lock(m);
            threads.insert(std::this_thread::get_id());
        }
        ++arrived;
        while (arrived < all) std::this_thread::yield();
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(threads.size(), 4u);
    release = true;
    EXPECT_TRUE(busy.Wait());
    // A crew's failure comes back from its Run; its threads return to the pool.
    UntilAllIdle(executor);
    Executor::Crew failing = executor.ClaimIdle(2);
    auto failed = failing.Run([](unsigned i) {
        if (i == 2) throw std::bad_alloc();
    });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().number, ENOMEM);
    UntilAllIdle(executor);
}

// A pool thread has a descriptor table of its own: ThisThread tells the
// tasks apart, for state they keep per thread.
TEST(Executor, ThisThreadNamesThePoolThreadAndNoOther) {
    Executor executor(3), other(2);
    EXPECT_EQ(executor.ThisThread(), SIZE_MAX);
    std::mutex m;
    std::set<std::size_t> mine, ofOther;
    TaskGroup group(executor);
    for (int i = 0; i < 200; ++i)
        group.Run([&] {
            std::lock_guard lock(m);
            mine.insert(executor.ThisThread());
            ofOther.insert(other.ThisThread());
        });
    EXPECT_TRUE(group.Wait());
    for (std::size_t t : mine) EXPECT_TRUE(t < 3 || t == SIZE_MAX) << t;  // SIZE_MAX: Wait's own
    EXPECT_EQ(ofOther, std::set<std::size_t>{SIZE_MAX});
}

// A pool thread cannot use the caller's descriptors; it opens the caller's
// file again, and gets that file even once its name leads to another.
TEST(Executor, APoolThreadReadsTheCallersOpenFileAgain) {
    test::TempTree t;
    const std::string path = t.File("f", "first");
    auto reader = FileReader::OpenRegular(path);
    ASSERT_TRUE(reader);
    ASSERT_EQ(::rename(t.File("g", "other").c_str(), path.c_str()), 0);
    Executor executor(2);
    std::string got;
    bool opened = false;
    TaskGroup group(executor);
    group.Run([&] {
        auto again = reader->OpenedAgain();
        opened = bool(again);
        if (!again) return;
        char bytes[16] = {};
        auto n = again->ReadAt(0, bytes, sizeof bytes);
        if (n) got.assign(bytes, n.value());
    });
    ASSERT_TRUE(group.Wait());
    ASSERT_TRUE(opened);
    EXPECT_EQ(got, "first");
}

// A file the caller opens once the pool is made stays the caller's alone:
// closed, it is closed, and its lock with it, so that the next run of the
// same process may write the same list (the pool's threads take their own
// descriptor tables before the pool is handed over, not some time later
// with a copy of the caller's open list in them).
TEST(Executor, AFileOpenedOnceThePoolIsMadeIsNotHeldByItsThreads) {
    test::TempTree t;
    const std::string path = t.Path("list.csv");
    for (int round = 0; round < 20; ++round) {
        Executor executor(8);
        OutputFile first;
        ASSERT_TRUE(first.Open(path, OpenMode::Replace));
        ASSERT_TRUE(first.Close());
        OutputFile second;
        auto opened = second.Open(path, OpenMode::Replace);
        ASSERT_TRUE(opened) << opened.error().description << " in round " << round;
        ASSERT_TRUE(second.Close());
    }
}

}  // namespace
}  // namespace kelvane::os
