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
// The value with its low n bits in reverse order; the bits above n as they were.
uint32_t ReflectBits(uint32_t value, unsigned n);

} // namespace kx::app
