#pragma once

#include <cstdint>
#include <optional>
#include <span>

// The items of a simulated logger's memory that lie in whole bytes (most significant first) or in the bits of
// one byte: where each family's item table puts them, and their values read and written there.
namespace kx::tools {

// Where an item lies: its address, its length in bytes and its mask (0xFF: whole bytes).
struct ItemPlace {
    uint32_t address = 0;
    uint32_t length = 1;
    uint8_t mask = 0xFF;
};

// The item's value at its place: the bits under the mask, shifted down, or the bytes most significant first.
// Nothing when the place is longer than 8 bytes or runs past the memory.
std::optional<uint64_t> ReadItem(std::span<const uint8_t> memory, const ItemPlace& place);

// Writes the value at the place: under the mask, or into the bytes most significant first (bytes above the
// value's 8 are 0). False when the place runs past the memory.
bool WriteItem(std::span<uint8_t> memory, const ItemPlace& place, uint64_t value);

} // namespace kx::tools
