#pragma once

#include "tools/skeleton/LinkFraming.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

// The 0xB3 framing of the simulated type-4 logger, built by the simulator's own code:
//   B3 PAYLOAD SUM
// SUM is the one-byte sum (modulo 256) of the lead byte and the payload, taken over the bytes in their plain
// bit order. A reversed frame then carries its bytes from a given place to the end, the sum among them, with
// their bit order reversed (bit 0 becomes bit 7); the lead byte is never reversed. Where the reversal starts
// is the wire's choice (tools/loggers/type4/README-logger4.md): right after the lead byte, or after the lead byte and a
// prefix of the payload (the four bytes of a memory read and of its reply's echo). The frame carries no
// length: the logger knows a request's length by its command byte and, for writes, the byte after it.
namespace kx::tools::b3 {

constexpr uint8_t kLead = 0xB3;

uint8_t Sum8(std::span<const uint8_t> bytes);
uint8_t ReverseBits(uint8_t byte);

// Where a reversed frame's reversal starts, as an index into the frame: 0 for a plain frame, 1 right after
// the lead byte, 1 + n after the lead byte and n payload bytes.
using ReverseFrom = size_t;
constexpr ReverseFrom kPlain = 0;
constexpr ReverseFrom kAfterLead = 1;

// B3, the payload and its sum, the bytes from `from` on bit-reversed (none for kPlain).
Bytes Frame(std::span<const uint8_t> payload, ReverseFrom from);

// A frame taken apart: the payload in its plain bit order, and whether the sum held.
struct Unframed {
    Bytes payload;
    ReverseFrom from = kPlain;
    bool sumGood = false;
};
// The frame read with its bytes from `from` on reversed back; nothing when it is shorter than lead and sum
// or does not start with the lead byte.
std::optional<Unframed> Unframe(std::span<const uint8_t> frame, ReverseFrom from);

// How long a request's payload is, from the bytes after the lead byte in their plain bit order (the sum
// among them once it has come): the payload length; 0 when more bytes must come first; nothing when these
// bytes start no request of the logger.
using PayloadLength = std::function<std::optional<size_t>(std::span<const uint8_t> afterLead)>;

// Where the next request lies in the bytes heard: bytes before a lead byte, and a lead byte that starts no
// request in any of the readings, are dropped. Each of the readings (plain, or reversed from one of the
// places given) is tried; a frame complete in one whose sum holds is handed out at once, else (once every
// reading that could still complete has) the first complete one, to be logged as unanswered.
FrameScan ScanRequest(std::span<const uint8_t> heard, const PayloadLength& lengthOf,
                      std::span<const ReverseFrom> readings);

} // namespace kx::tools::b3
