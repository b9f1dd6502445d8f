/*
 * Finds requests in a byte stream and completes replies for two kinds of framing. Scan keeps no
 * state: the caller passes the bytes it still holds, drops what the result says and calls again as
 * more arrive. BuildReply does not look at the request in either class.
 */
#include "tools/skeleton/LinkFraming.h"

#include "platform/ByteOrder.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace kx::tools {

void Framing::SpoilChecksum(Bytes& reply) const {
    // Inverting every bit guarantees that the last byte differs from the right one.
    if (!reply.empty()) {
        reply.back() ^= 0xFF;
    }
}

// At least 1, because a scan length of 0 means that more bytes are needed.
FixedLengthFraming::FixedLengthFraming(size_t requestLength) : requestLength_(std::max<size_t>(requestLength, 1)) {}

FrameScan FixedLengthFraming::Scan(std::span<const uint8_t> received) const {
    return {0, received.size() >= requestLength_ ? requestLength_ : 0};
}

Bytes FixedLengthFraming::BuildReply(std::span<const uint8_t>, std::span<const uint8_t> body) const {
    return Bytes(body.begin(), body.end());
}

Bytes Sum8Checksum(std::span<const uint8_t> covered) {
    uint8_t sum = 0;
    for (uint8_t byte : covered) {
        sum = static_cast<uint8_t>(sum + byte);
    }
    return {sum};
}

ChecksummedFraming::ChecksummedFraming(FrameLayout layout) : layout_(std::move(layout)) {
    // The length may not overlap the start byte at offset 0 and must end inside the header, so
    // Scan can read it once the header is there. The hook is tested for presence before it is
    // tried on empty input to compare its size.
    if (layout_.lengthSize < 1 || layout_.lengthSize > 2 || layout_.lengthOffset == 0 ||
        layout_.lengthOffset + layout_.lengthSize > layout_.headerSize || !layout_.checksum ||
        layout_.checksum({}).size() != layout_.checksumSize) {
        throw std::invalid_argument("frame layout without room for its start byte, length and checksum");
    }
}

FrameScan ChecksummedFraming::Scan(std::span<const uint8_t> received) const {
    // Every start byte is a candidate: the first that opens a complete frame with a good checksum wins, so
    // that a start byte in noise or in a corrupt request cannot hold up the good request after it.
    std::optional<size_t> firstIncomplete;
    for (size_t start = 0; start < received.size(); ++start) {
        if (received[start] != layout_.startByte) {
            continue;
        }
        const std::span<const uint8_t> frame = received.subspan(start);
        if (frame.size() < layout_.headerSize) {
            // Keeps the earliest unfinished candidate while the search goes on for a complete one.
            firstIncomplete = firstIncomplete.value_or(start);
            continue;
        }
        // The length field is little-endian.
        const size_t payload = platform::LoadLE(frame.data() + layout_.lengthOffset, layout_.lengthSize);
        // With the default layout, 02 01 10 13 has payload 1, covered 3 and length 4, and its sum
        // 02 + 01 + 10 = 13 holds.
        const size_t covered = layout_.headerSize + payload;
        const size_t length = covered + layout_.checksumSize;
        if (frame.size() < length) {
            firstIncomplete = firstIncomplete.value_or(start);
            continue;
        }
        const Bytes checksum = layout_.checksum(frame.first(covered));
        if (std::equal(checksum.begin(), checksum.end(), frame.begin() + covered, frame.begin() + length)) {
            return {start, length};
        }
    }
    // Without a good frame, everything before the earliest unfinished candidate is dropped, or all
    // bytes when there is none.
    return {firstIncomplete.value_or(received.size()), 0};
}

Bytes ChecksummedFraming::BuildReply(std::span<const uint8_t>, std::span<const uint8_t> body) const {
    Bytes reply(body.begin(), body.end());
    const Bytes checksum = layout_.checksum(body);
    reply.insert(reply.end(), checksum.begin(), checksum.end());
    return reply;
}

} // namespace kx::tools
