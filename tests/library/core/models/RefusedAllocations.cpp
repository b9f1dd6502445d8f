// The non-throwing array new of the memory-image tests (RefusedAllocations.h), replaced once for their program.
#include "tests/library/core/models/RefusedAllocations.h"

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (size >= kx::test::refuseAllocationsFrom) {
        return nullptr;
    }
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}
