#pragma once
// For a test program that links tests/support/failing_allocator.cpp: the
// global allocation functions are replaced so that the n-th allocation from
// now fails with std::bad_alloc.
namespace test_support {

// Allocations left until the one that fails; 0 when none is to fail. It
// reads 0 again once that allocation has failed.
extern long allocations_left;

}  // namespace test_support
