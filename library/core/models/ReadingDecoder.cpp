/*
 * Turns a reading index and a channel number into one raw sample from a ring-shaped memory image.
 * Decode first rejects channels without a sample, then takes one of two paths by the descriptor's
 * flags: whole bytes or packed bits. Both work out a position in the row, wrap it on the ring and
 * test it against the readable bytes before touching the image. Failures leave through NoSample,
 * and no state is kept between calls.
 */
#include "core/models/ReadingDecoder.h"

#include <algorithm>

namespace kx {

namespace {

// The position on a ring of the given size (not 0), for positions before its start as well.
uint64_t Wrap(int64_t position, uint64_t size) {
    // The remainder takes the sign of the position, so a negative one is moved up by one ring: -3
    // on a ring of 16 gives 13.
    const int64_t remainder = position % static_cast<int64_t>(size);
    return static_cast<uint64_t>(remainder < 0 ? remainder + static_cast<int64_t>(size) : remainder);
}

bool NoSample(uint32_t& value, uint16_t& status) {
    value = 0;
    status |= kReadingStatusNoSample;
    return false;
}

} // namespace

bool ReadingDecoder::Decode(uint32_t& value, uint16_t& status, uint32_t index, uint32_t channel,
                            const ReadingDescriptor& descriptor) {
    if (channel >= descriptor.channels.size()) {
        return NoSample(value, status);
    }
    const ReadingChannelLayout layout = descriptor.channels[channel];
    if (layout.width == 0) {
        return NoSample(value, status);
    }
    // Every count below fits 64 bits with room to spare: a row of at most 65535 bits or bytes times a
    // 32-bit index, plus 32- and 16-bit terms.
    const uint64_t readable = std::min<uint64_t>(descriptor.imageBytes, descriptor.image.size());
    const bool newestLast = (descriptor.flags & kReadingNewestLast) != 0;
    const std::span<const uint8_t> image = descriptor.image;

    if ((descriptor.flags & kReadingByteAligned) != 0) {
        const uint64_t ringBytes = descriptor.imageBytes;
        if (ringBytes == 0 || readable == 0) {
            return NoSample(value, status);
        }
        const int64_t rowStart =
            static_cast<int64_t>(uint64_t{descriptor.bytesPerRow} * index) + static_cast<int64_t>(descriptor.start / 8);
        const int64_t inRow =
            newestLast ? int64_t{descriptor.bytesPerRow} - layout.bitOffset / 8 : int64_t{layout.bitOffset / 8};
        // The offset in the row can be negative or pass the ring's end, hence the second wrap.
        // With 4-byte rows, newest last, index 2, start 16 and bit offset 8, the row starts at 10
        // and the sample at 13, which is byte 1 on a ring of 12.
        const uint64_t address = Wrap(static_cast<int64_t>(Wrap(rowStart, ringBytes)) + inRow, ringBytes);
        if (address >= readable) {
            return NoSample(value, status);
        }
        uint32_t sample = image[address];
        if (layout.width > 8) {
            // The low byte follows the high one, on the ring.
            const uint64_t next = (address + 1) % ringBytes;
            if (next >= readable) {
                return NoSample(value, status);
            }
            sample = sample << 8 | image[next];
        }
        value = sample;
        return true;
    }

    const uint64_t ringBits = descriptor.imageBits;
    if (layout.width > kMaxPackedWidth || ringBits == 0) {
        return NoSample(value, status);
    }
    const int64_t rowBits = descriptor.bitsPerRow;
    const int64_t start = descriptor.start;
    const int64_t unwrapped = newestLast ? rowBits * (int64_t{index} + 1) - layout.bitOffset + start
                                         : rowBits * int64_t{index} + start + layout.bitOffset;
    int64_t position = static_cast<int64_t>(Wrap(unwrapped, ringBits));
    if (position >= start) {
        position -= ReadingGapBits(descriptor.flags);
    }
    // A gap larger than the position is refused, not wrapped: position 5 with start 0 and gap 8
    // gives -3.
    if (position < 0) {
        return NoSample(value, status);
    }
    uint32_t sample = 0;
    for (uint32_t k = 0; k < layout.width; ++k) {
        // Each bit wraps by itself, so a sample may begin at the ring's end and finish at its
        // start.
        const uint64_t bit = (static_cast<uint64_t>(position) + k) % ringBits;
        const uint64_t byte = bit / 8;
        if (byte >= readable) {
            return NoSample(value, status);
        }
        sample = sample << 1 | ((image[byte] >> (7 - bit % 8)) & 1u);
    }
    value = sample;
    return true;
}

} // namespace kx
