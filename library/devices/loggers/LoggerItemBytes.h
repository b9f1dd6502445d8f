#pragma once

#include "core/base/ByteBuffer.h"
#include "core/models/DeviceModel.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// What the logger families' item tables share in moving a value between an item's bytes in a block and the
// caller's value: the unaligned copies in and out, a byte's bits under a mask, a text of fixed width, the
// six-bit time zone, and whether a block holds an item at all.
namespace kx::logger_items {

// A time item of the serial loggers that count minutes in 24 bits (types 1 and 3) as FormatItem gives it and
// StoreItem takes it: the seconds byte and the minute count.
struct MinuteTime {
    uint16_t seconds = 0;
    uint32_t minutes = 0; // 24 bits
    friend bool operator==(const MinuteTime&, const MinuteTime&) = default;
};

// The value into the caller's buffer, which need not be aligned for it.
template <typename T> void Put(char* out, T value) {
    std::memcpy(out, &value, sizeof value);
}

// The caller's value, which need not be aligned for T.
template <typename T> T Take(const void* value) {
    T result{};
    std::memcpy(&result, value, sizeof result);
    return result;
}

// The bits of the byte under the mask, shifted down to the mask's lowest bit.
inline uint32_t Masked(uint8_t byte, uint8_t mask) {
    return static_cast<uint32_t>(byte & mask) >> LowestFlagIndex(mask);
}

// The masked store: the mask's bits of the byte take the value, shifted to the mask's lowest bit; the others
// stay.
inline void StoreMasked(uint8_t& byte, uint32_t value, uint8_t mask) {
    byte = static_cast<uint8_t>((byte & ~mask) | ((value << LowestFlagIndex(mask)) & mask));
}

// A text into an item of `length` bytes: its characters up to the terminator or the item's end, then a
// terminator when the text is shorter than the item; the bytes after that stay.
inline void StoreText(uint8_t* bytes, const char* text, uint32_t length) {
    const size_t size = strnlen(text, length);
    std::memcpy(bytes, text, size);
    if (size < length) {
        bytes[size] = 0;
    }
}

// A time zone in half hours from the low six bits of its byte (two's complement: -32 to 31).
inline int16_t ZoneOf(uint8_t byte) {
    return static_cast<int16_t>(static_cast<int>(byte & 0x1F) - ((byte & 0x20) != 0 ? 32 : 0));
}

// The zone into the low six bits of its byte; the top two bits stay. Six bits hold -32 to 31 half hours; a
// value beyond them is kept at the nearest end rather than wrapped into a zone on the other side of the world.
inline void StoreZone(uint8_t& byte, int16_t halfHours) {
    const int zone = std::clamp<int>(halfHours, -32, 31);
    byte = static_cast<uint8_t>((byte & 0xC0) | (zone & 0x1F) | (zone < 0 ? 0x20 : 0));
}

// Whether the block holds the item's first byte: 1 when the model describes the item (GetItem) with a length,
// in the block's area, at an address inside the block's region; 0 otherwise.
inline uint32_t ItemInBlock(DeviceModel& model, ByteBuffer& block, uint32_t itemId, uint32_t selector) {
    InfoItem descriptor;
    if (!model.GetItem(descriptor, itemId, selector) || descriptor.length == 0 ||
        descriptor.areaKind != block.areaKind) {
        return 0;
    }
    return descriptor.address >= block.address &&
                   descriptor.address - block.address < static_cast<uint64_t>(block.regionLength)
               ? 1
               : 0;
}

} // namespace kx::logger_items
