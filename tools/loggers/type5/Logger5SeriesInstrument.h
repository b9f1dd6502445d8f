#pragma once

#include "tools/loggers/type5/Logger5Frame.h"
#include "tools/loggers/type5/Logger5Memory.h"
#include "tools/loggers/type5/Logger5SeriesScenario.h"
#include "tools/skeleton/QuietLineDrop.h"
#include "tools/skeleton/ReplyFaultRules.h"
#include "tools/skeleton/SimulatedLogger.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// What the simulated instruments of the type-5 series (kx-logger5, kx-collector11) answer alike, on the framing
// of tools/loggers/type5/Logger5Frame.h with their lead byte: the status request (cut short by the status cuts), reads
// (0x22) and writes (0x33) of the main space and, where the hardware has it, reads (0xDD) of the second space, from the
// memory the type-5 series lays out (tools/loggers/type5/Logger5Memory.h); the scenario's raw replies and fault rules
// apply. A request with a bad CRC or an unknown command goes unanswered.
namespace kx::tools::logger5 {

// The wait the library allows a reply of these instruments (every request's); a "late" fault exceeds it.
constexpr uint32_t kWaitMs = 200;
// A quiet line after part of a request: the instrument drops what it has of it.
constexpr uint32_t kGapMs = 500;
// The status reply's length: its echo and nine bytes.
constexpr size_t kStatusLength = 10;

// What an instrument calls its second space (the 0xDD reads): the read, as the request log names it ("log-read"),
// and the space ("log").
struct SpaceWords {
    const char* read;
    const char* space;
};

class SeriesInstrument : public SimulatedLogger {
public:
    FrameScan Scan(std::span<const uint8_t> heard) const override;
    LoggerAnswer Respond(std::span<const uint8_t> request, uint64_t nowMs) override;
    void CheckIdle(uint64_t nowMs) override { quiet_.Heard(nowMs); }
    uint32_t Rate() const override { return rate_; }
    void SetRate(uint32_t rate) override { rate_ = rate; }
    void AddFault(const ReplyFaultRule& rule) override { faults_.Add(rule); }

    // A status reply cut short, after the scenario's.
    void AddStatusCut(const StatusCut& cut) { cuts_.push_back(cut); }

    // The instrument's own state, for tests.
    uint8_t Lead() const { return lead_; }
    // The status reply's body as built (before a `reply 11` line or a cut): 11, hardware major and minor, model
    // id, status bits, supply voltage, two zero bytes, the group count high byte first.
    Bytes StatusBody() const;
    // The data groups as built, one after the other in the second space.
    const std::vector<Bytes>& Groups() const { return groups_; }

protected:
    SeriesInstrument(const SeriesScenario& scenario, std::vector<Bytes> groups, uint8_t lead, SpaceWords words);

    // The instrument's memory as the type-5 series lays it out.
    virtual const Logger5Memory& Laid() const = 0;
    virtual Logger5Memory& Laid() = 0;

    // The answer to a request as first logged: the rate and the command byte.
    LoggerAnswer Heard(std::span<const uint8_t> frame) const;
    // The state besides the memory's settings, for SavedState: the status reply's settings and cuts, the clock,
    // the rate, the reply delay, the raw replies, the faults, and the memory itself as areas 3 and 1 (what built
    // it, items and groups, is in its bytes).
    void SaveSeries(SeriesScenario& saved) const;

private:
    // The length a status reply is cut to for this status request (counted); nothing: whole.
    std::optional<uint8_t> NextCut();

    SeriesScenario scenario_;
    std::vector<Bytes> groups_;
    uint8_t lead_;
    SpaceWords words_;
    uint32_t rate_;
    ReplyFaultRules faults_;
    std::vector<StatusCut> cuts_;
    uint32_t statusRequests_ = 0;
    QuietLineDrop quiet_{kGapMs};
};

} // namespace kx::tools::logger5
