/*
 * Reads and writes numbers in a byte array, either as big-endian byte runs or as a bit field
 * within one byte. Both directions check the bounds first, in 64 bits so that address plus length
 * cannot wrap.
 */
#include "tools/skeleton/MemoryItems.h"

namespace kx::tools {

namespace {

int LowestBit(uint8_t mask) {
    int bit = 0;
    while (bit < 8 && (mask & (1u << bit)) == 0) {
        ++bit;
    }
    return bit;
}

} // namespace

std::optional<uint64_t> ReadItem(std::span<const uint8_t> memory, const ItemPlace& place) {
    if (place.length > 8 || uint64_t{place.address} + place.length > memory.size()) {
        return std::nullopt;
    }
    if (place.mask != 0xFF) {
        // With mask 0x30, byte 0x25 gives 0x20 >> 4 = 2.
        return (memory[place.address] & place.mask) >> LowestBit(place.mask);
    }
    uint64_t value = 0;
    for (uint32_t i = 0; i < place.length; ++i) {
        value = value << 8 | memory[place.address + i];
    }
    return value;
}

bool WriteItem(std::span<uint8_t> memory, const ItemPlace& place, uint64_t value) {
    if (uint64_t{place.address} + place.length > memory.size()) {
        return false;
    }
    if (place.mask != 0xFF) {
        uint8_t& byte = memory[place.address];
        // Bits outside the mask stay: writing 3 under 0x30 turns 0x25 into 0x35.
        byte = static_cast<uint8_t>((byte & ~place.mask) | ((value << LowestBit(place.mask)) & place.mask));
        return true;
    }
    for (uint32_t i = 0; i < place.length; ++i) {
        const uint32_t shift = 8 * (place.length - 1 - i);
        // Shifting a 64-bit value by 64 or more is undefined, hence the test.
        memory[place.address + i] = shift < 64 ? static_cast<uint8_t>(value >> shift) : 0;
    }
    return true;
}

} // namespace kx::tools
