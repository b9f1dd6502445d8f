#pragma once

#include "tools/skeleton/LinkFraming.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// The message frame of the handheld thermometer, the same in both directions:
//
//   offset  size  field
//   0       1     lead byte 0x5A
//   1       2     link word, low byte first
//   3       1     code: the command in a request, the command + 1 in its reply
//   4       2     L, the number of payload bytes, low byte first
//   6       L     payload
//   6 + L   2     CRC-16/X.25 of bytes 0 to 5 + L, low byte first
//
// The CRC is the reflected CCITT polynomial (0x8408 in reflected form) started at 0xFFFF and inverted at the
// end; its check value, the CRC of the text "123456789", is 0x906E.
namespace kx::tools {

inline constexpr uint8_t kThermometerLead = 0x5A;
inline constexpr size_t kThermometerHeader = 6;   // lead, link word, code, L
inline constexpr size_t kThermometerOverhead = 8; // header and CRC

uint16_t ThermometerCrc(std::span<const uint8_t> bytes);

// A whole frame: front, code, L, payload and CRC.
Bytes BuildThermometerFrame(uint16_t linkWord, uint8_t code, std::span<const uint8_t> payload);

// A frame taken apart. checksumGood tells whether its CRC matched.
struct ThermometerFrame {
    uint16_t linkWord = 0;
    uint8_t code = 0;
    Bytes payload;
    bool checksumGood = false;
};

// Takes apart exactly one whole frame; nothing when the bytes are not one frame (wrong lead byte, or a
// length that does not match L). A frame with a bad CRC is returned with checksumGood false.
std::optional<ThermometerFrame> ParseThermometerFrame(std::span<const uint8_t> bytes);

// Where the next frame lies in the bytes received so far: drop `skip` bytes, then `length` bytes form a
// frame (length 0: wait for more). Bytes before a lead byte are dropped. A lead byte that opens a complete
// frame with a good CRC wins, even behind an unfinished candidate (a lead byte inside noise whose L asks
// for more bytes than ever come). A complete frame with a bad CRC is handed out (checksumGood false) only
// when nothing unfinished lies before it, so that it can be seen and dropped.
struct ThermometerScan {
    size_t skip = 0;
    size_t length = 0;
    bool checksumGood = false;
};
ThermometerScan ScanThermometerFrames(std::span<const uint8_t> received);

// The framing in the form a LinkPeer plugs in: requests with a good CRC only; a reply body is the code, L
// and payload, and the framing puts the request's link word and the CRC around it.
class ThermometerFraming : public Framing {
public:
    FrameScan Scan(std::span<const uint8_t> received) const override;
    Bytes BuildReply(std::span<const uint8_t> request, std::span<const uint8_t> body) const override;
};

} // namespace kx::tools
