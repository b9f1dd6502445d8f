#include "core/base/ReplyLength.h"

#include "platform/ByteOrder.h"

#include <algorithm>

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
    // A value that outgrows 32 bits cannot be a length: the bytes of a wider field above its low four
    // must all be zero.
    const uint8_t* field = data + offset;
    const uint32_t lowBytes = std::min<uint32_t>(fieldBytes, 4);
    const uint8_t* high = littleEndian ? field + lowBytes : field;
    if (std::any_of(high, high + (fieldBytes - lowBytes), [](uint8_t byte) { return byte != 0; })) {
        return kReplyLengthUnknown;
    }
    const uint8_t* low = littleEndian ? field : field + (fieldBytes - lowBytes);
    uint64_t value = littleEndian ? platform::LoadLE(low, lowBytes) : platform::LoadBE(low, lowBytes);
    value += base;
    return value >= kReplyLengthUnknown ? kReplyLengthUnknown : static_cast<uint32_t>(value);
}

} // namespace kx
