#pragma once

#include <cstdint>

// Two decimal digits in one byte, the high digit in the high nibble: how the thermometer keeps its firmware
// version and its clock.
namespace kx {

// The value 0 to 99 of a byte; false, value untouched, when a nibble is above 9.
constexpr bool DecodeBcd(uint8_t byte, uint16_t& value) {
    const uint8_t high = byte >> 4;
    const uint8_t low = byte & 0x0F;
    if (high > 9 || low > 9) {
        return false;
    }
    value = static_cast<uint16_t>(high * 10 + low);
    return true;
}

// The byte of the last two decimal digits of a value.
constexpr uint8_t EncodeBcd(uint32_t value) {
    value %= 100;
    return static_cast<uint8_t>((value / 10) << 4 | value % 10);
}

} // namespace kx
