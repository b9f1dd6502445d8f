#pragma once

#include "core/base/ByteBuffer.h"

#include <cstdint>

// The message frame of the handheld thermometer, the same in both directions, every number little-endian:
//
//   offset  size  field
//   0       1     lead byte 0x5A
//   1       2     link word: 0 until the instrument has answered the identity command 0xA0, afterwards
//                 the word from that answer; the instrument echoes the word it received
//   3       1     code: the command byte in a request, command byte + 1 in its reply
//   4       2     L, the number of payload bytes
//   6       L     payload
//   6 + L   2     CRC-16/X.25 (checksum type 7) over bytes 0 to 5 + L, low byte first
//
// A whole message is L + 8 bytes. The command builders (ThermometerCommands.h) store only the part from the
// code on; the device object puts the 3-byte front before a request and the checksum behind it just before
// sending, and takes both off again afterwards. From a reply it takes them off once the checksum has been
// verified, so every reply a decoder sees starts with its code, L and payload. The expected reply gets the
// front alone.
namespace kx {

constexpr uint8_t kThermometerLeadByte = 0x5A;
constexpr uint16_t kThermometerChecksumType = 7;
constexpr uint32_t kThermometerFrontLength = 3;    // lead byte and link word
constexpr uint32_t kThermometerHeaderLength = 3;   // code and L
constexpr uint32_t kThermometerChecksumLength = 2; // the CRC behind the payload
// Front and checksum: what the device adds to the length of every reply it waits for.
constexpr uint32_t kThermometerFrameAddition = kThermometerFrontLength + kThermometerChecksumLength;
// A whole message is its payload plus this.
constexpr uint32_t kThermometerFrameOverhead = kThermometerFrameAddition + kThermometerHeaderLength;
// The command whose request always carries link word 0.
constexpr uint8_t kThermometerIdentityCommand = 0xA0;

// Frames a request built from its code on: inserts the front (lead byte, link word low byte first) and
// appends the checksum over the whole. An identity request (code 0xA0) carries link word 0 whatever
// `linkWord` is. The room for both is reserved first, so a request that cannot grow stays as it was:
// false, with the thread's last error 0x20000041. An empty request is refused (false, unchanged).
bool AddRequestFrame(ByteBuffer& request, uint16_t linkWord);

// Puts the front alone before an expected reply; false, unchanged, when the buffer cannot grow. The
// instrument echoes the word the request carried, so the identity reply (code 0xA1) is expected with link
// word 0 whatever `linkWord` is.
bool AddExpectedFront(ByteBuffer& expected, uint16_t linkWord);

// Takes the front and the checksum off a framed request or a verified reply; the front alone off an
// expected reply. A buffer too short to hold what is to be taken off stays as it is (false).
bool RemoveFrame(ByteBuffer& message);
bool RemoveFront(ByteBuffer& message);

// Whether a whole framed message ends in the checksum of the bytes before it. False for anything too short
// to be a frame.
bool FrameChecksumMatches(const uint8_t* message, uint32_t length);

} // namespace kx
