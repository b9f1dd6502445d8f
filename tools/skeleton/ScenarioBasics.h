#pragma once

#include "tools/skeleton/CalendarDate.h"
#include "tools/skeleton/LinkFraming.h"
#include "tools/skeleton/ReplyFault.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

// What every simulated instrument's scenario holds besides its family's own settings: the clock it starts
// from, the rate it talks at, how long it takes to answer, raw bytes in place of built ones, and the faults
// it puts into its replies. A family's scenario derives from it; tools/skeleton/README-loggers.md gives the keys.
namespace kx::tools {

struct ScenarioBasics {
    // The instrument's clock when the simulator starts; nothing: the computer's UTC time then.
    std::optional<CalendarDate> clock;
    // The line rate the instrument talks at when it starts.
    uint32_t startRate = 9600;
    // Time from a request's last byte to the first byte of its reply.
    uint32_t replyDelayMs = 0;
    // Raw bytes by memory area, by tag code and by reply code; lines for one number add up. What they stand
    // in place of is the family's to say.
    std::map<uint8_t, Bytes> rawAreas;
    std::map<uint8_t, Bytes> tags;
    std::map<uint8_t, Bytes> rawReplies;
    std::vector<ReplyFaultRule> faults;
};

} // namespace kx::tools
