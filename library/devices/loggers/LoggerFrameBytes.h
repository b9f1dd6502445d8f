#pragma once

#include "core/base/ByteBuffer.h"

#include <cstdint>

// Byte work the logger families' frames share: the bit order of a reversed frame, the 24-bit minute counts
// of their start and clock commands, and the option byte of the start command of the loggers answering the
// status request 0xA0 (types 1 and 3).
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

// The option byte of the type-1 and type-3 start command from the option word (bit n of the word is option
// bit n): bits 0 to 7 are option bits 7, 8, 2 or 6, 10, 9, 3, 5 and 1.
inline uint8_t StatusLoggerOptionByte(uint16_t options) {
    const auto bit = [options](unsigned n) { return (options >> n) & 1u; };
    const unsigned byte = bit(7) | bit(8) << 1 | (bit(2) | bit(6)) << 2 | bit(10) << 3 | bit(9) << 4 | bit(3) << 5 |
                          bit(5) << 6 | bit(1) << 7;
    return static_cast<uint8_t>(byte);
}

} // namespace kx::logger_frames
