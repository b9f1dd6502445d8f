#pragma once

#include <cstdint>

// The flag word of a set of items, one bit per item or group of items, that an encoder fills with what it
// has to write and then asks about.
namespace kx {

struct ItemSet {
    uint32_t flags = 0;

    // Whether any bit of the mask is set.
    bool Has(uint32_t mask) const { return (flags & mask) != 0; }
};

} // namespace kx
