#pragma once

#include "tools/skeleton/LinkFraming.h"
#include "tools/skeleton/ReplyDelivery.h"
#include "tools/skeleton/ReplyFault.h"
#include "tools/skeleton/RequestLog.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// The plug-in of a simulated instrument family: the instrument itself, without the line. A LoggerPeer puts
// it at the far end of a pseudo-terminal and does the rest: reading, garbling across rates, pacing,
// delays, line faults, hang-ups and the request log. The peer serialises every call (one at a time, under
// its lock), so a family needs no locking of its own.
namespace kx::tools {

// What the instrument does with one request.
struct LoggerAnswer : ReplyDelivery {
    Bytes reply;         // the whole framed reply as the instrument sends it; empty: no answer
    RequestLogEntry log; // command, words, parameters, rate and fault; the peer fills in the rest
};

class SimulatedLogger {
public:
    virtual ~SimulatedLogger() = default;

    // Where the next request lies in the bytes heard so far (garbled already when the rates differ):
    // drop `skip` bytes, then `length` bytes form a request; length 0 asks for more. A request the family
    // does not take (a bad checksum, say) may be handed out all the same, to be logged as unanswered.
    virtual FrameScan Scan(std::span<const uint8_t> heard) const = 0;
    // The answer to one request, complete at nowMs (monotonic milliseconds). Faults by command and
    // occurrence are the family's to look up (ReplyFaultRules) and to put on the answer (ReplyDelivery).
    virtual LoggerAnswer Respond(std::span<const uint8_t> request, uint64_t nowMs) = 0;
    // Spoils the checksum of a framed reply, for a bad-checksum fault; by default its last byte.
    virtual void SpoilChecksum(Bytes& reply) const;

    // The line rate the instrument talks at, and a change of it (the peer makes it once a reply with
    // switchRate has gone).
    virtual uint32_t Rate() const = 0;
    virtual void SetRate(uint32_t rate) = 0;
    // Called before bytes that came at nowMs are heard: an instrument that falls back to its start rate
    // after a quiet while does so here.
    virtual void CheckIdle(uint64_t nowMs);

    // Adds a fault rule after those of the scenario.
    virtual void AddFault(const ReplyFaultRule& rule) = 0;
    // The state at nowMs as a scenario text that starts a simulator in the same place (--save-state).
    virtual std::string SavedState(uint64_t nowMs) const = 0;
};

// A family's instrument made from a scenario text by the family's reader (a callable taking the text and the
// error text, answering an optional scenario); null, with the reader's error, for a scenario it refuses.
template <typename Instrument, typename ReadScenario>
std::unique_ptr<SimulatedLogger> MakeFromScenario(ReadScenario&& read, std::string_view text, uint64_t startMs,
                                                  std::string& error) {
    const auto scenario = read(text, error);
    if (!scenario) {
        return nullptr;
    }
    return std::make_unique<Instrument>(*scenario, startMs);
}

} // namespace kx::tools
