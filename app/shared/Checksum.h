#pragma once

#include <cstddef>
#include <cstdint>

// The program's checksum engine: nine checksum types over a run of bytes, of which the distributor file uses
// type 8 (CRC-32).
namespace kx::app {

enum ChecksumType : uint16_t {
    kChecksumNone = 0,
    kChecksumXor8 = 1,
    kChecksumSum8 = 2,
    kChecksumSum16 = 3,
    kChecksumSum32 = 4,
    kChecksumFletcher255 = 5,
    kChecksumCrc16Kermit = 6,
    kChecksumCrc16X25 = 7,
    kChecksumCrc32 = 8,
};

// The working record: the result's size in bytes, the running value (low byte first) and the type.
struct ChecksumState {
    uint16_t resultSize = 0;
    uint8_t value[4] = {0, 0, 0, 0};
    uint16_t type = kChecksumNone;
};

// The result size of a type (0 for an unknown one).
uint16_t ChecksumSize(uint16_t type);
// Init, Update and Finish over the data: true with the result in state.value (state.resultSize bytes, in the
// type's byte order); false, with a result size of 0, without data, with a length of 0 or for an unknown type.
bool ComputeChecksum(ChecksumState& state, const void* data, size_t length);
void InitChecksum(ChecksumState& state);
bool UpdateChecksum(ChecksumState& state, const void* data, size_t length);
void FinishChecksum(ChecksumState& state);
// The 16-byte parameter block of a CRC type (6 to 8), null for any other: a little-endian u16 word (bits 0-12
// the width, bit 13 reflect the input bytes, bit 14 reflect the output, bit 15 write the result high byte
// first), u16 zero, then the u32 polynomial, initial value and final XOR.
constexpr size_t kCrcParameterBlockSize = 16;
const uint8_t* CrcParameterBlock(uint16_t type);
// Feeds bytes into the running CRC register kept in state.value, as the block describes; false when the
// block's width is 0, above 32 or not a multiple of 8.
bool UpdateCrc(ChecksumState& state, const uint8_t* block, const void* data, size_t length);
// The value with its low n bits in reverse order; the bits above n as they were.
uint32_t ReflectBits(uint32_t value, unsigned n);

} // namespace kx::app
