#pragma once

#include "tools/skeleton/RequestLog.h"
#include "tools/skeleton/SumFrame.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// The 0xA5 framing of the simulated loggers of types 1 and 3: the lead-and-sum framing
// (tools/skeleton/SumFrame.h) with the lead byte 0xA5, read plainly or reversed right after the lead byte:
//   A5 PAYLOAD SUM
// The bit-reversed form carries every payload byte and the sum with its bit order reversed; the sum is
// computed over the frame before the reversal, and the lead byte 0xA5 is never reversed.
namespace kx::tools::a5 {

constexpr uint8_t kLead = 0xA5;

using PayloadLength = sumframe::PayloadLength;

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

// The request in a frame heard, read the way its sum holds, put in the request log: its command and the
// parameters after it, and the word "reversed=1" when it came reversed. Nothing when the frame holds no
// request or its sum fails either way: the log's fault then says so, and the request goes unanswered.
std::optional<Unframed> TakeRequest(std::span<const uint8_t> frame, RequestLogEntry& log);

// Where the next request lies in the bytes heard, read plainly and reversed (sumframe::ScanRequest).
FrameScan ScanRequest(std::span<const uint8_t> heard, const PayloadLength& lengthOf);

} // namespace kx::tools::a5
