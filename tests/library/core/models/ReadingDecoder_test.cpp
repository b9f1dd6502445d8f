/*
 * Checks that ReadingDecoder::Decode picks the right sample out of a ring of rows, using images
 * small enough to work out by hand. FromBits builds the bit-packed image from text, while the
 * byte-aligned one is listed as bytes. Each DecodeCase is copied into a ReadingDescriptor and
 * decoded once, and the result, the value and the status are compared. The cases cover both
 * layouts, channel offsets counted from either end of a row, wrapping at the end of the ring, and
 * requests that must be refused.
 */
#include "core/models/ReadingDecoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kx {
namespace {

// Bytes from a text of '0' and '1', most significant bit first; any other character only separates.
std::vector<uint8_t> FromBits(const std::string& text) {
    std::vector<uint8_t> bytes;
    // Starts as if a byte were full, so the first digit opens one; a text without digits gives no
    // bytes.
    int used = 8;
    for (const char c : text) {
        if (c != '0' && c != '1') {
            continue;
        }
        if (used == 8) {
            bytes.push_back(0);
            used = 0;
        }
        if (c == '1') {
            // The first digit of a byte sets 0x80 and the eighth 0x01. Bits left over in the last
            // byte stay 0.
            bytes.back() |= static_cast<uint8_t>(0x80 >> used);
        }
        ++used;
    }
    return bytes;
}

// Four bit-packed rows of 12 bits: channel A (5 bits) then channel B (7 bits).
//            A     B
const std::vector<uint8_t> kPacked = FromBits("10110 0011001"   // row 0
                                              "01001 1110000"   // row 1
                                              "11111 0000011"   // row 2
                                              "00010 1010101"); // row 3
// Channels A and B at their offsets from the start of a row, and (newest last) back from its end.
const std::vector<ReadingChannelLayout> kPackedChannels = {{0, 5}, {5, 7}};
// Row 3 ends at bit 48, so B, 7 bits back, is found at bit 41, the same place as 36 + 5 from the
// front.
const std::vector<ReadingChannelLayout> kPackedMirrored = {{12, 5}, {7, 7}};

// Four byte-aligned rows of 3 bytes: byte j of row r is 0x10 * (r + 1) + j.
const std::vector<uint8_t> kAligned = {0x10, 0x11, 0x12, 0x20, 0x21, 0x22, 0x30, 0x31, 0x32, 0x40, 0x41, 0x42};

// One request and its expected outcome. start and the channel offsets count bits in both layouts.
// The ring's size comes from imageBits for packed rows and from imageBytes for aligned ones; it
// may exceed the bytes in image, and a sample reaching past those bytes is refused. value is 0
// wherever read is false.
struct DecodeCase {
    const char* name;
    uint16_t flags;
    uint16_t rowLength; // bits per row (packed) or bytes per row (aligned)
    uint32_t start;
    uint32_t imageBits;
    uint32_t imageBytes;
    std::vector<uint8_t> image;
    std::vector<ReadingChannelLayout> channels;
    uint32_t index;
    uint32_t channel;
    bool read;
    uint32_t value;
};

// As the cases use them, the arguments are byte-aligned rows, newest last, and a gap in bits.
constexpr uint16_t kAlignedRows = MakeReadingFlags(true, false, 0);
constexpr uint16_t kAlignedMirrored = MakeReadingFlags(true, true, 0);

TEST(ReadingDecoder, DecodesSamplesOfHandBuiltImages) {
    // In the packed sample that wraps, start 42 plus offset 5 is bit 47, the last of 48; it gives
    // 1, and the other six bits, 101100, come from the image's beginning, so the value is 1101100.
    // With a gap of 4, row 0 from start 16 is read at bit 12, while row 3 at bit 52 wraps to 4 and
    // loses no gap. An aligned width above 8 takes two whole bytes, so 12 bits from byte 4 give
    // 0x2122.
    const std::vector<DecodeCase> cases = {
        // Bit-packed rows.
        {"packed, first channel", 0, 12, 0, 48, 6, kPacked, kPackedChannels, 1, 0, true, 0b01001},
        {"packed, sample across a byte", 0, 12, 0, 48, 6, kPacked, kPackedChannels, 0, 1, true, 0b0011001},
        {"packed, last row", 0, 12, 0, 48, 6, kPacked, kPackedChannels, 3, 1, true, 0b1010101},
        {"packed, ring start", 0, 12, 12, 48, 6, kPacked, kPackedChannels, 0, 0, true, 0b01001},
        {"packed, row wraps to the image start", 0, 12, 24, 48, 6, kPacked, kPackedChannels, 2, 0, true, 0b10110},
        {"packed, sample wraps to the image start", 0, 12, 42, 48, 6, kPacked, kPackedChannels, 0, 1, true, 0b1101100},
        {"packed, newest last", MakeReadingFlags(false, true, 0), 12, 0, 48, 6, kPacked, kPackedMirrored, 1, 0, true,
         0b01001},
        {"packed, newest last, last row", MakeReadingFlags(false, true, 0), 12, 0, 48, 6, kPacked, kPackedMirrored, 3,
         1, true, 0b1010101},
        {"packed, gap skipped at the start", MakeReadingFlags(false, false, 4), 12, 16, 48, 6, kPacked, kPackedChannels,
         0, 0, true, 0b01001},
        {"packed, no gap before the start", MakeReadingFlags(false, false, 4), 12, 16, 48, 6, kPacked, kPackedChannels,
         3, 0, true, 0b00011},
        {"packed, 32 bits", 0, 12, 0, 48, 6, kPacked, {{0, 32}}, 0, 0, true, 0xB194F0F8},
        {"packed, width 0", 0, 12, 0, 48, 6, kPacked, {{0, 0}}, 0, 0, false, 0},
        {"packed, width above 32", 0, 12, 0, 48, 6, kPacked, {{0, 33}}, 0, 0, false, 0},
        {"packed, position outside the image", 0, 12, 0, 128, 16, kPacked, kPackedChannels, 5, 0, false, 0},
        {"packed, ring larger than the bytes given", 0, 12, 0, 64, 8, kPacked, kPackedChannels, 3, 1, true, 0b1010101},
        {"packed, sample runs past the bytes given", 0, 12, 44, 64, 8, kPacked, kPackedChannels, 0, 0, false, 0},
        {"packed, gap before the first bit", MakeReadingFlags(false, false, 8), 12, 0, 48, 6, kPacked, kPackedChannels,
         0, 0, false, 0},
        {"packed, empty ring", 0, 12, 0, 0, 6, kPacked, kPackedChannels, 0, 0, false, 0},
        {"packed, channel not listed", 0, 12, 0, 48, 6, kPacked, kPackedChannels, 0, 2, false, 0},
        // Byte-aligned rows.
        {"aligned", kAlignedRows, 3, 0, 0, 12, kAligned, {{8, 8}}, 2, 0, true, 0x31},
        {"aligned, ring start", kAlignedRows, 3, 24, 0, 12, kAligned, {{0, 8}}, 1, 0, true, 0x30},
        {"aligned, row wraps to the image start", kAlignedRows, 3, 24, 0, 12, kAligned, {{16, 8}}, 3, 0, true, 0x12},
        {"aligned, width above 8", kAlignedRows, 3, 0, 0, 12, kAligned, {{8, 12}}, 1, 0, true, 0x2122},
        {"aligned, newest last", kAlignedMirrored, 3, 0, 0, 12, kAligned, {{8, 8}}, 1, 0, true, 0x22},
        {"aligned, newest last, first byte", kAlignedMirrored, 3, 0, 0, 12, kAligned, {{24, 8}}, 3, 0, true, 0x40},
        {"aligned, newest last, width above 8",
         kAlignedMirrored,
         3,
         0,
         0,
         12,
         kAligned,
         {{16, 16}},
         2,
         0,
         true,
         0x3132},
        {"aligned, low byte wraps to the image start",
         kAlignedRows,
         3,
         0,
         0,
         12,
         kAligned,
         {{16, 16}},
         3,
         0,
         true,
         0x4210},
        {"aligned, low byte past the bytes given", kAlignedRows, 3, 0, 0, 13, kAligned, {{16, 16}}, 3, 0, false, 0},
        {"aligned, position outside the image", kAlignedRows, 3, 0, 0, 16, kAligned, {{8, 8}}, 4, 0, false, 0},
        {"aligned, width 0", kAlignedRows, 3, 0, 0, 12, kAligned, {{8, 0}}, 0, 0, false, 0},
        {"aligned, empty ring", kAlignedRows, 3, 0, 0, 0, kAligned, {{8, 8}}, 0, 0, false, 0},
    };
    for (const DecodeCase& c : cases) {
        ReadingDescriptor descriptor;
        descriptor.flags = c.flags;
        // The row length of the other layout keeps the descriptor's default.
        if ((c.flags & kReadingByteAligned) != 0) {
            descriptor.bytesPerRow = c.rowLength;
        } else {
            descriptor.bitsPerRow = c.rowLength;
        }
        descriptor.start = c.start;
        descriptor.imageBits = c.imageBits;
        descriptor.imageBytes = c.imageBytes;
        descriptor.image = c.image;
        descriptor.channels = c.channels;

        // Neither 0 nor a sample of these cases, so a refused decode has to set the value to 0
        // itself.
        uint32_t value = 0xDEADBEEF;
        uint16_t status = 0x0001; // a bit of the caller's, which decoding keeps
        EXPECT_EQ(ReadingDecoder::Decode(value, status, c.index, c.channel, descriptor), c.read) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
        // A refusal adds its bit to the caller's, and a success leaves the status as it was.
        EXPECT_EQ(status, c.read ? 0x0001 : 0x0001 | kReadingStatusNoSample) << c.name;
    }
}

} // namespace
} // namespace kx
