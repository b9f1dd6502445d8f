#include "core/base/ReplyLength.h"

namespace kx {

uint32_t ExpectedReplyLength(uint16_t descriptor, bool littleEndian, const uint8_t* data, uint32_t length) {
    const uint32_t base = ReplyLengthBase(descriptor);
    const uint32_t fieldBytes = ReplyLengthFieldBytes(descriptor);
    if (fieldBytes == 0) {
        return base;
    }
    const uint32_t offset = ReplyLengthFieldOffset(descriptor);
    if (data == nullptr || offset + fieldBytes > length) {
        return kReplyLengthUnknown;
    }
    uint64_t value = 0;
    for (uint32_t i = 0; i < fieldBytes; ++i) {
        const uint8_t byte = data[offset + (littleEndian ? fieldBytes - 1 - i : i)];
        // Most significant byte first; a value that outgrows 32 bits cannot be a length.
        value = value << 8 | byte;
        if (value > 0xFFFFFFFFu) {
            return kReplyLengthUnknown;
        }
    }
    value += base;
    return value >= kReplyLengthUnknown ? kReplyLengthUnknown : static_cast<uint32_t>(value);
}

} // namespace kx
