#pragma once

// Lets a test make the memory image's allocations fail. The image allocates its blocks with the
// non-throwing array new, which RefusedAllocations.cpp replaces once for the test program of this folder:
// a request of at least the set size answers null, every other goes to the ordinary allocator (so that its
// delete still matches).
#include <atomic>
#include <cstddef>
#include <limits>
#include <new>

namespace kx::test {

inline std::atomic<std::size_t> refuseAllocationsFrom{std::numeric_limits<std::size_t>::max()};

// Array allocations of at least the size fail while the object lives.
class RefusedAllocations {
public:
    explicit RefusedAllocations(std::size_t size) { refuseAllocationsFrom = size; }
    ~RefusedAllocations() { refuseAllocationsFrom = std::numeric_limits<std::size_t>::max(); }
    RefusedAllocations(const RefusedAllocations&) = delete;
    RefusedAllocations& operator=(const RefusedAllocations&) = delete;
};

} // namespace kx::test
