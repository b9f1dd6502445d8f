#pragma once

#include "tools/Logger5Frame.h"
#include "tools/Logger5Memory.h"
#include "tools/Logger5Scenario.h"
#include "tools/QuietLineDrop.h"
#include "tools/ReplyFaultRules.h"
#include "tools/SimulatedLogger.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A simulated type-5 or type-9 logger (tools/README-logger5.md): it answers the status request, reads (0x22)
// and writes (0x33) of its main space and, where its hardware has it, log reads (0xDD) of its log, from a
// memory it builds itself from its scenario, its data groups each built by the embedded logger's own
// simulator. A request with a bad CRC or an unknown command goes unanswered.
namespace kx::tools::logger5 {

// The wait the library allows a reply of this logger (every request's); a "late" fault exceeds it.
constexpr uint32_t kWaitMs = 200;
// A quiet line after part of a request: the logger drops what it has of it.
constexpr uint32_t kGapMs = 500;
// The status reply's length: its echo and nine bytes.
constexpr size_t kStatusLength = 10;

class Logger5Instrument : public SimulatedLogger {
public:
    Logger5Instrument(const Logger5Scenario& scenario, uint64_t nowMs);

    FrameScan Scan(std::span<const uint8_t> heard) const override;
    LoggerAnswer Respond(std::span<const uint8_t> request, uint64_t nowMs) override;
    void CheckIdle(uint64_t nowMs) override { quiet_.Heard(nowMs); }
    uint32_t Rate() const override { return rate_; }
    void SetRate(uint32_t rate) override { rate_ = rate; }
    void AddFault(const ReplyFaultRule& rule) override { faults_.Add(rule); }
    std::string SavedState(uint64_t nowMs) const override;

    // A status reply cut short, after the scenario's.
    void AddStatusCut(const StatusCut& cut) { cuts_.push_back(cut); }

    // The logger's own state, for tests.
    const Logger5Memory& Memory() const { return memory_; }
    Logger5Memory& Memory() { return memory_; }
    uint8_t Lead() const { return lead_; }
    // The status reply's body as built (before a `reply 11` line or a cut): 11, hardware major and minor, model
    // id, status bits, supply voltage, two zero bytes, the group count high byte first.
    Bytes StatusBody() const;
    // The data groups as built, one after the other in the log.
    const std::vector<Bytes>& Groups() const { return groups_; }

private:
    // The length a status reply is cut to for this status request (counted); nothing: whole.
    std::optional<uint8_t> NextCut();

    Logger5Scenario scenario_;
    std::vector<Bytes> groups_;
    Logger5Memory memory_;
    uint8_t lead_;
    uint32_t rate_;
    ReplyFaultRules faults_;
    std::vector<StatusCut> cuts_;
    uint32_t statusRequests_ = 0;
    QuietLineDrop quiet_{kGapMs};
};

std::unique_ptr<SimulatedLogger> MakeLogger5(std::string_view text, uint64_t startMs, std::string& error);

} // namespace kx::tools::logger5
