#include "engine/failing_allocation.h"

#include <cstdlib>
#include <new>

namespace kelvane::test {
std::atomic<std::size_t> g_failingAllocationSize{0};
}  // namespace kelvane::test

// Replaces the plain allocation of this test binary alone; arrays come here
// through the library's operator new[] and delete[].
void* operator new(std::size_t size) {
    if (size != 0 && size == kelvane::test::g_failingAllocationSize.load(std::memory_order_relaxed))
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
