#pragma once

#include "core/base/ByteBuffer.h"

#include <cstdint>

// Byte work the logger families' frames share: the bit order of a reversed frame, and the 24-bit minute
// counts of their start and clock commands.
namespace kx::logger_frames {

// The byte with its bit order reversed (bit 0 becomes bit 7, and so on).
inline uint8_t ReverseBits(uint8_t byte) {
    byte = static_cast<uint8_t>((byte & 0xF0u) >> 4 | (byte & 0x0Fu) << 4);
    byte = static_cast<uint8_t>((byte & 0xCCu) >> 2 | (byte & 0x33u) << 2);
    return static_cast<uint8_t>((byte & 0xAAu) >> 1 | (byte & 0x55u) << 1);
}

// Reverses the bit order of every byte of the buffer from `from` to the end.
inline void ReverseFrom(ByteBuffer& buffer, uint32_t from) {
    uint8_t* data = buffer.Data();
    for (uint32_t i = from; i < buffer.Length(); ++i) {
        data[i] = ReverseBits(data[i]);
    }
}

// A minute count 24 bits can hold, most significant byte first; a negative count as its two's complement.
constexpr int64_t kMinuteCountLimit = int64_t{1} << 24;

// Writes the count into out[0..2]; false, nothing written, when it does not fit 24 bits either way.
inline bool PutMinuteCount(uint8_t* out, int64_t minutes) {
    if (minutes >= kMinuteCountLimit || minutes < -kMinuteCountLimit) {
        return false;
    }
    const auto bits = static_cast<uint32_t>(minutes) & 0xFFFFFFu;
    out[0] = static_cast<uint8_t>(bits >> 16);
    out[1] = static_cast<uint8_t>(bits >> 8);
    out[2] = static_cast<uint8_t>(bits);
    return true;
}

} // namespace kx::logger_frames
