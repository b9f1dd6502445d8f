#pragma once

#include <cstdint>

// The reply-length descriptor of a block: how the length of an expected reply is found.
//   bits 0-5    a fixed base length (0 to 63)
//   bits 6-11   the offset in the reply of a length field
//   bits 12-15  the number of bytes of that length field (0: the reply is the base length long)
// The reply is the field's value plus the base long; the field is little-endian when the block's
// flag bit 8 is set, else big-endian.
namespace kx {

// Answered when the reply's length cannot be known: the length field does not lie wholly within the
// bytes received, or the length it announces does not fit 32 bits.
constexpr uint32_t kReplyLengthUnknown = 0xFFFFFFFFu;

constexpr uint16_t MakeReplyLengthDescriptor(uint16_t base, uint16_t fieldOffset, uint16_t fieldBytes) {
    return static_cast<uint16_t>((base & 0x3F) | (fieldOffset & 0x3F) << 6 | (fieldBytes & 0x0F) << 12);
}

constexpr uint32_t ReplyLengthBase(uint16_t descriptor) {
    return descriptor & 0x3Fu;
}
constexpr uint32_t ReplyLengthFieldOffset(uint16_t descriptor) {
    return (descriptor >> 6) & 0x3Fu;
}
constexpr uint32_t ReplyLengthFieldBytes(uint16_t descriptor) {
    return (descriptor >> 12) & 0x0Fu;
}

// The length that the received bytes announce for their reply. A field of more than four bytes is
// read in full: its value must still fit 32 bits.
uint32_t ExpectedReplyLength(uint16_t descriptor, bool littleEndian, const uint8_t* data, uint32_t length);

} // namespace kx
