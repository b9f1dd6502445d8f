#pragma once

#include <cstdint>

// The checksums of replies, requests and files, chosen by a type number:
//   0 none, 1 XOR of the bytes, 2 to 4 sums modulo 2^8, 2^16 and 2^32, 5 the Fletcher pair modulo 255,
//   6 to 9 bitwise CRCs from a table of parameters.
// Widths: 1 byte for types 1 and 2; 2 bytes for 3, 5, 6 and 7; 4 bytes for 4, 8 and 9; 0 otherwise.
namespace kx {

// One CRC: the parameter word holds the width in bits in its low 13 bits, bit 13 reflects each input
// byte, bit 14 reflects the result over the width, bit 15 stores it high byte first.
struct CrcParameters {
    uint16_t parameterWord;
    uint16_t zero;
    uint32_t polynomial;
    uint32_t initialValue;
    uint32_t finalXor;
};

// The number of checksum bytes of a type.
uint16_t ChecksumWidth(uint32_t type);

class Checksum {
public:
    // A checksum of the type, started: its width and initial value set.
    explicit Checksum(uint16_t type = 0);
    virtual ~Checksum() = default;

    // Runs the type over the bytes, continuing from the value held. Type 0 sets the width to 0 and
    // succeeds; an unknown type fails and changes nothing.
    bool Update(const void* bytes, uint32_t count);
    // A whole checksum in one call; afterwards the value bytes hold it in its stored form. No bytes
    // (null or a count of 0) set the width to 0 and fail.
    bool Compute(const void* bytes, uint32_t count);
    // Writes the finished checksum, `Width()` bytes in its stored byte order (nothing for types 0 and
    // above 9); sets the width from the type.
    bool Store(void* destination);
    // Starts again with the width and initial value of the type.
    void Reset();

    void SetValue(uint32_t value);
    // Value bytes 0 to 3 as a little-endian number.
    uint32_t GetValue() const;
    const uint8_t* ValueBytes() const { return value_; }

    uint16_t Type() const { return type_; }
    // Changes the type only; Reset or Compute start it.
    void SetType(uint16_t type) { type_ = type; }
    uint16_t Width() const { return width_; }

    // The CRC entry of the current type; null for types that are not CRCs.
    const CrcParameters* GetParameters() const;

private:
    uint16_t width_ = 0;
    uint8_t value_[8] = {};
    uint16_t type_ = 0;
};

} // namespace kx
