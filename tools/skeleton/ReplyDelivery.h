#pragma once

#include "tools/skeleton/LineFault.h"
#include "tools/skeleton/ReplyFault.h"

#include <cstddef>
#include <cstdint>
#include <optional>

// How a simulated instrument's reply leaves: its delay, the line fault that spoils it, a hang-up after
// part of it, and a new line rate the instrument takes once it has gone.
namespace kx::tools {

struct ReplyDelivery {
    Fault lineFault;                    // spoils the framed reply (ApplyFault)
    uint32_t delayMs = 0;               // from the request's completion to the reply's first byte
    std::optional<size_t> hangUpAfter;  // the line hangs up after this many bytes of the reply
    std::optional<uint32_t> switchRate; // the instrument's new rate, once the reply has gone

    // Puts a fault rule's fault on the reply: a line fault spoils it, hang-up-after cuts it, late beyond
    // the wait delays it (waitMs: the wait the library allows the command; replyBytes: the framed reply's
    // length). A refusal changes what the instrument does, not how the reply leaves: its family handles it.
    void Take(const ReplyFault& fault, uint32_t waitMs, size_t replyBytes);
};

} // namespace kx::tools
