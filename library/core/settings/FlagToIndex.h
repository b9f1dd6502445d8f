#pragma once

#include <bit>
#include <cstdint>

namespace kx {

// The index 0 to 15 of the lowest set bit of a flag word, 0 for a word without bits: turns a one-bit
// selector (such as a channel type) into a table index.
constexpr unsigned FlagToIndex(uint16_t flags) {
    return flags == 0 ? 0u : static_cast<unsigned>(std::countr_zero(flags));
}

} // namespace kx
