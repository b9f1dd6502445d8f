#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

// Unsigned numbers kept in bytes in a fixed order, whatever the order of the machine: the little-endian
// values of wire frames, instrument memory, data files and resources, and the big-endian ones that a few
// formats use. Every helper goes byte by byte, so the bytes need no alignment and no integer is ever read
// through a cast pointer; compilers turn the fixed-width ones into a single load or store (with a byte
// swap for the big-endian ones). All are constexpr, so tables of bytes can be built at compile time.
//
//   LoadLE16/32/64, StoreLE16/32/64   least significant byte first
//   LoadBE16/32/64, StoreBE16/32/64   most significant byte first
//   LoadLE, LoadBE, StoreLE, StoreBE  a field of 0 to 8 bytes, its width known only at run time; a store
//                                     keeps the low `count` bytes of the value
namespace kx::platform {

constexpr uint16_t LoadLE16(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

// Each byte widens to 32 bits before it moves: a high byte of 0x80 or more shifted as an int would
// overflow it.
constexpr uint32_t LoadLE32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

constexpr uint64_t LoadLE64(const uint8_t* bytes) {
    return uint64_t{LoadLE32(bytes)} | uint64_t{LoadLE32(bytes + 4)} << 32;
}

constexpr uint16_t LoadBE16(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

constexpr uint32_t LoadBE32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | uint32_t{bytes[3]};
}

constexpr uint64_t LoadBE64(const uint8_t* bytes) {
    return uint64_t{LoadBE32(bytes)} << 32 | uint64_t{LoadBE32(bytes + 4)};
}

constexpr void StoreLE16(uint8_t* bytes, uint16_t value) {
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
}

constexpr void StoreLE32(uint8_t* bytes, uint32_t value) {
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
    bytes[2] = static_cast<uint8_t>(value >> 16);
    bytes[3] = static_cast<uint8_t>(value >> 24);
}

constexpr void StoreLE64(uint8_t* bytes, uint64_t value) {
    StoreLE32(bytes, static_cast<uint32_t>(value));
    StoreLE32(bytes + 4, static_cast<uint32_t>(value >> 32));
}

constexpr void StoreBE16(uint8_t* bytes, uint16_t value) {
    bytes[0] = static_cast<uint8_t>(value >> 8);
    bytes[1] = static_cast<uint8_t>(value);
}

constexpr void StoreBE32(uint8_t* bytes, uint32_t value) {
    bytes[0] = static_cast<uint8_t>(value >> 24);
    bytes[1] = static_cast<uint8_t>(value >> 16);
    bytes[2] = static_cast<uint8_t>(value >> 8);
    bytes[3] = static_cast<uint8_t>(value);
}

constexpr void StoreBE64(uint8_t* bytes, uint64_t value) {
    StoreBE32(bytes, static_cast<uint32_t>(value >> 32));
    StoreBE32(bytes + 4, static_cast<uint32_t>(value));
}

// The widths of a field that a format or a parameter word chooses at run time: count is at most 8.
constexpr uint64_t LoadLE(const uint8_t* bytes, size_t count) {
    assert(count <= 8);
    uint64_t value = 0;
    for (size_t i = count; i > 0; --i) {
        value = value << 8 | bytes[i - 1];
    }
    return value;
}

constexpr uint64_t LoadBE(const uint8_t* bytes, size_t count) {
    assert(count <= 8);
    uint64_t value = 0;
    for (size_t i = 0; i < count; ++i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

constexpr void StoreLE(uint8_t* bytes, uint64_t value, size_t count) {
    assert(count <= 8);
    for (size_t i = 0; i < count; ++i, value >>= 8) {
        bytes[i] = static_cast<uint8_t>(value);
    }
}

constexpr void StoreBE(uint8_t* bytes, uint64_t value, size_t count) {
    assert(count <= 8);
    for (size_t i = count; i > 0; --i, value >>= 8) {
        bytes[i - 1] = static_cast<uint8_t>(value);
    }
}

} // namespace kx::platform
