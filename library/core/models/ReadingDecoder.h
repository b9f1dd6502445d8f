#pragma once

#include <cstdint>
#include <span>

// Samples of logged readings in a device's memory image. The readings lie in a ring of rows, one row
// per reading index, and every row holds one sample of each channel at that channel's bit offset. The
// ring starts at a position of its own (where row 0 lies) and wraps at its size.
//
//   flags bit 0       byte-aligned rows: a row is bytesPerRow bytes, a sample is the byte at the
//                     channel's offset / 8, or, for a width above 8 bits, that byte (high) followed by the
//                     next one (low); otherwise rows are bit-packed, bitsPerRow bits each, and a sample is
//                     the channel's width in bits, read most significant bit first across bytes
//   flags bit 1       the newest sample is stored last in a row: a channel's offset counts back from the
//                     end of the row to where its sample begins (row end - offset, in bits or bytes)
//   flags bits 8-15   bit-packed rows only: a gap of that many bits that the ring skips; a position at or
//                     beyond the start is moved back by it
//   start             the ring's start in bits (byte-aligned rows start at its byte, start / 8)
//   imageBits         the ring's size in bits: bit-packed positions wrap at it
//   imageBytes        the ring's size in bytes: byte-aligned positions wrap at it
//
// The image readable is the first imageBytes bytes of the span given, or the whole span when it is
// shorter: the decoder never reads a byte outside it.
namespace kx {

// Bit 7 of the second status byte: the sample could not be read (a channel of width 0, a position
// outside the image, a channel the descriptor does not list) and the value is 0.
constexpr uint16_t kReadingStatusNoSample = 0x8000;

constexpr uint16_t kReadingByteAligned = 0x0001;
constexpr uint16_t kReadingNewestLast = 0x0002;

constexpr uint16_t ReadingGapBits(uint16_t flags) {
    return static_cast<uint16_t>(flags >> 8);
}

constexpr uint16_t MakeReadingFlags(bool byteAligned, bool newestLast, uint8_t gapBits) {
    return static_cast<uint16_t>((byteAligned ? kReadingByteAligned : 0) | (newestLast ? kReadingNewestLast : 0) |
                                 gapBits << 8);
}

// Where one channel's sample lies in a row and how wide it is (the channel record's bit count).
struct ReadingChannelLayout {
    uint16_t bitOffset = 0;
    uint16_t width = 0;
};

struct ReadingDescriptor {
    uint16_t flags = 0;
    uint16_t bitsPerRow = 0;
    uint16_t bytesPerRow = 0;
    uint32_t start = 0;
    uint32_t imageBits = 0;
    uint32_t imageBytes = 0;
    std::span<const uint8_t> image;
    std::span<const ReadingChannelLayout> channels;
};

class ReadingDecoder {
public:
    // The widest sample a bit-packed row can give.
    static constexpr uint16_t kMaxPackedWidth = 32;

    // The raw sample of a channel at a reading index. A sample that cannot be read gives value 0, sets
    // kReadingStatusNoSample in the status (its other bits are kept) and answers false:
    // - a channel beyond the descriptor's list, or of width 0;
    // - a bit-packed width above kMaxPackedWidth;
    // - an empty ring, a byte of the sample outside the image, or a position that the gap moves before
    //   the ring's first bit.
    // A sample read answers true and leaves the status as it was; a bit-packed sample is exactly its
    // width wide, a byte-aligned one 8 bits, or 16 for a width above 8 (the caller masks it).
    static bool Decode(uint32_t& value, uint16_t& status, uint32_t index, uint32_t channel,
                       const ReadingDescriptor& descriptor);
};

} // namespace kx
