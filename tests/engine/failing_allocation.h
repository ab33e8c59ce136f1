#pragma once
// A seam of the engine's tests: while a FailingAllocation lives, every
// allocation of exactly its size throws std::bad_alloc (the test binary's
// operator new, failing_allocation.cpp). A size no other allocation of the
// test has makes one chosen computation fail.
#include <atomic>
#include <cstddef>

namespace kelvane::test {

extern std::atomic<std::size_t> g_failingAllocationSize;  // 0: none fails

class FailingAllocation {
public:
    explicit FailingAllocation(std::size_t size) { g_failingAllocationSize = size; }
    ~FailingAllocation() { g_failingAllocationSize = 0; }
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;
};

}  // namespace kelvane::test
