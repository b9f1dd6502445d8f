#pragma once

#include "tools/skeleton/LineFault.h"
#include "tools/skeleton/ScenarioLine.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// A fault a simulated instrument puts into its reply to a chosen command at a chosen occurrence, as a
// scenario line gives it:
//   fault COMMAND [OCCURRENCE] KIND [ARGUMENT]
// COMMAND is the request's command byte in hex, or * for every command; OCCURRENCE is N (only the Nth
// request of that command), N+ (the Nth and every later one) or * (every one, the default).
namespace kx::tools {

enum class ReplyFaultKind {
    Line,           // one of the line faults (bit flip, bad checksum, short, silence, late, noise, extra
                    // bytes, hang-up)
    Refuse,         // a one-byte reply carries the refusal byte instead of 0; nothing is stored
    HangUpAfter,    // the first `bytes` bytes of the reply go out, then the line hangs up
    LateBeyondWait, // the reply comes after the wait the library allows its command
    Unreversed,     // a reply the family's wire bit-reverses goes out in its plain bit order
};

struct ReplyFault {
    ReplyFaultKind kind = ReplyFaultKind::Line;
    Fault line;
    uint8_t refusal = 1;
    size_t bytes = 0;
};

// The fault as a scenario writes it ("short 5", "noise 00 FF", "refuse 2", "late", ...); also its name in
// the request log.
std::string DescribeReplyFault(const ReplyFault& fault);

// Counted from 1 over the requests the instrument takes: only the `from`th, or with `onward` that one and
// every later one.
struct ReplyFaultRule {
    std::optional<uint8_t> command; // nothing: every command
    uint32_t from = 1;
    bool onward = true;
    ReplyFault fault;
};

// Reads the rest of a fault line, after the key. A refusal may name only a command for which `refusable`
// answers true (no function: any command).
ReplyFaultRule ReadReplyFaultRule(ScenarioLine& line, const std::function<bool(uint8_t)>& refusable = {});

// The rule as a fault line writes it after the key ("D4 3 short 10").
std::string ReplyFaultRuleText(const ReplyFaultRule& rule);

// When a reply that is late beyond its command's wait comes: after the wait and 2 ms for each of the
// reply's bytes (what the library allows them) have passed, plus 150 ms.
uint32_t LateBeyondWaitMs(uint32_t waitMs, size_t replyBytes);

} // namespace kx::tools
