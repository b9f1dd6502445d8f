#pragma once

#include "tools/skeleton/LinkFraming.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

// The 0xA5 framing of the simulated loggers of types 1 and 3, built by the simulator's own code:
//   A5 PAYLOAD SUM
// SUM is the one-byte sum (modulo 256) of the lead byte and the payload. The bit-reversed form carries every
// payload byte and the sum with its bit order reversed (bit 0 becomes bit 7); the sum is computed over the
// frame before the reversal, and the lead byte 0xA5 is never reversed. The frame carries no length: a logger
// knows how long a request is from its command byte (and, for some, the byte after it).
namespace kx::tools::a5 {

constexpr uint8_t kLead = 0xA5;

uint8_t Sum8(std::span<const uint8_t> bytes);
uint8_t ReverseBits(uint8_t byte);

// A5, the payload and its sum; reversed: the payload and the sum bit-reversed.
Bytes Frame(std::span<const uint8_t> payload, bool reversed);

// A frame taken apart: the payload in its plain bit order, and whether the sum held.
struct Unframed {
    Bytes payload;
    bool reversed = false;
    bool sumGood = false;
};
// The frame (lead, payload, sum) read plainly or reversed; nothing when it is shorter than lead and sum or
// does not start with the lead byte.
std::optional<Unframed> Unframe(std::span<const uint8_t> frame, bool reversed);
// The frame read the way its sum holds: plainly first, then reversed; when neither holds, the plain reading
// with sumGood false.
std::optional<Unframed> UnframeEitherWay(std::span<const uint8_t> frame);

// How long a request's payload is, from the bytes after the lead byte in their plain bit order (the sum
// among them once it has come): the payload length; 0 when more bytes must come first; nothing when these
// bytes start no request of the logger.
using PayloadLength = std::function<std::optional<size_t>(std::span<const uint8_t> afterLead)>;

// Where the next request lies in the bytes heard: bytes before a lead byte, and a lead byte that starts no
// request either way, are dropped. A frame that reads as a request plainly or reversed is handed out when
// it is complete: the one whose sum holds, else (once every reading that could still complete has) the
// first complete one, to be logged as unanswered.
FrameScan ScanRequest(std::span<const uint8_t> heard, const PayloadLength& lengthOf);

} // namespace kx::tools::a5
