/*
 * Routes each replaced form of global new through one counting function backed by malloc, and each
 * delete through free.
 */
#include "tests/support/failing_allocator.h"

#include <cstdlib>
#include <new>

namespace test_support {
long allocations_left = 0;
}

namespace {
void* Allocate(std::size_t n) {
    long& left = test_support::allocations_left;
    // With 2 left, the first allocation leaves 1 and succeeds; the second leaves 0 and throws.
    if (left > 0 && --left == 0) throw std::bad_alloc();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
