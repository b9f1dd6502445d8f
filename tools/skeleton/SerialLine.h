#pragma once

#include "tools/skeleton/LinkFraming.h"

#include <cstdint>
#include <span>

// The physics of the serial line between a simulated instrument and the port: how long a character takes, and
// what a receiver makes of characters sent at another rate.
namespace kx::tools {

// Bits one character takes on the line set up on this terminal: a start bit, the data bits, a parity bit
// when parity is on, and one or two stop bits. 10 when the settings cannot be read.
unsigned LineBitsPerCharacter(int fd);

// Microseconds one character of `bits` bits takes at the rate; 0 for rate 0.
uint64_t CharacterMicros(uint32_t rate, unsigned bits);

// The characters a receiver at receiverRate reads when the bytes are sent back to back at senderRate, as a
// UART would take them: each start edge is followed by eight data bits sampled in the middle of the
// receiver's bit times, a stop bit that is not there makes a framing error, read as 0. Equal rates give
// the bytes unchanged; a rate of 0 (not one the line knows) gives nothing.
Bytes GarbleAcrossRates(std::span<const uint8_t> bytes, uint32_t senderRate, uint32_t receiverRate);

} // namespace kx::tools
