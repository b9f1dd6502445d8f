// The reply-length descriptor over received bytes: two bytes of descriptor, one byte whose bit 0 says
// little-endian, then the received reply. The reply is held in a block of exactly its size, so a read
// past it is caught.
#include "core/base/ByteBuffer.h"
#include "core/base/ReplyLength.h"
#include "platform/ByteOrder.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > 0xFFFF) {
        return 0;
    }
    kx::ByteBuffer reply;
    reply.replyLengthDescriptor = kx::platform::LoadLE16(data);
    reply.flags = (data[2] & 1) != 0 ? kx::kBlockLengthLittleEndian : 0;
    if (size > 3 && !reply.Append(data + 3, static_cast<uint32_t>(size - 3))) {
        return 0;
    }
    const uint32_t length = reply.ExpectedLength();
    const uint16_t descriptor = reply.replyLengthDescriptor;
    const uint32_t fieldBytes = kx::ReplyLengthFieldBytes(descriptor);
    const uint32_t fieldEnd = kx::ReplyLengthFieldOffset(descriptor) + fieldBytes;
    // No field: the base. A field beyond the bytes received: unknown. Otherwise at least the base.
    if ((fieldBytes == 0 && length != kx::ReplyLengthBase(descriptor)) ||
        (fieldBytes != 0 && fieldEnd > reply.Length() && length != kx::kReplyLengthUnknown) ||
        length < kx::ReplyLengthBase(descriptor)) {
        std::abort();
    }
    return 0;
}
