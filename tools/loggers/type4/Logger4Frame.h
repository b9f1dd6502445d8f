#pragma once

#include "tools/skeleton/SumFrame.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// The 0xB3 framing of the simulated type-4 logger: the lead-and-sum framing (tools/skeleton/SumFrame.h) with
// the lead byte 0xB3:
//   B3 PAYLOAD SUM
// Where a reversed frame's reversal starts is the wire's choice (tools/loggers/type4/README-logger4.md): right
// after the lead byte, or after the lead byte and a prefix of the payload (the four bytes of a memory read and
// of its reply's echo). The logger knows a request's length by its command byte and, for writes, the byte
// after it.
namespace kx::tools::b3 {

constexpr uint8_t kLead = 0xB3;

using sumframe::ReverseBits;

using ReverseFrom = sumframe::ReverseFrom;
using sumframe::kAfterLead;
using sumframe::kPlain;
using Unframed = sumframe::Unframed;
using PayloadLength = sumframe::PayloadLength;

// B3, the payload and its sum, the bytes from `from` on bit-reversed (none for kPlain).
inline Bytes Frame(std::span<const uint8_t> payload, ReverseFrom from) {
    return sumframe::Frame(kLead, payload, from);
}

// The frame read with its bytes from `from` on reversed back; nothing when it is shorter than lead and sum
// or does not start with the lead byte.
inline std::optional<Unframed> Unframe(std::span<const uint8_t> frame, ReverseFrom from) {
    return sumframe::Unframe(kLead, frame, from);
}

// Where the next request lies in the bytes heard, in each of the readings (sumframe::ScanRequest).
inline FrameScan ScanRequest(std::span<const uint8_t> heard, const PayloadLength& lengthOf,
                             std::span<const ReverseFrom> readings) {
    return sumframe::ScanRequest(kLead, heard, lengthOf, readings);
}

} // namespace kx::tools::b3
