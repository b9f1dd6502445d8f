#pragma once

#include "tools/Collector11Memory.h"
#include "tools/Collector11Scenario.h"
#include "tools/Logger5Frame.h"
#include "tools/QuietLineDrop.h"
#include "tools/ReplyFaultRules.h"
#include "tools/SimulatedLogger.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A simulated type-11 collector (tools/README-collector11.md): on the framing of the type-5 series
// (tools/Logger5Frame.h) with the lead byte 0xAB, it answers the status request (its group count at bytes 8 and
// 9 of the reply), reads (0x22) and writes (0x33) of its main space and, where its hardware has it, data reads
// (0xDD) of its data area, from a memory it builds itself from its scenario, each data group a type-3 logger
// built by kx-logger3's own code. A request with a bad CRC or an unknown command goes unanswered.
namespace kx::tools::collector11 {

constexpr uint8_t kLead11 = 0xAB;
// The wait the library allows a reply of this collector; a "late" fault exceeds it.
constexpr uint32_t kWaitMs = 200;
// A quiet line after part of a request: the collector drops what it has of it.
constexpr uint32_t kGapMs = 500;
// The status reply's length: its echo and nine bytes.
constexpr size_t kStatusLength = 10;

class Collector11Instrument : public SimulatedLogger {
public:
    Collector11Instrument(const Collector11Scenario& scenario, uint64_t nowMs);

    FrameScan Scan(std::span<const uint8_t> heard) const override;
    LoggerAnswer Respond(std::span<const uint8_t> request, uint64_t nowMs) override;
    void CheckIdle(uint64_t nowMs) override { quiet_.Heard(nowMs); }
    uint32_t Rate() const override { return rate_; }
    void SetRate(uint32_t rate) override { rate_ = rate; }
    void AddFault(const ReplyFaultRule& rule) override { faults_.Add(rule); }
    std::string SavedState(uint64_t nowMs) const override;

    // A status reply cut short, after the scenario's.
    void AddStatusCut(const StatusCut& cut) { cuts_.push_back(cut); }

    // The collector's own state, for tests.
    const Collector11Memory& Memory() const { return memory_; }
    // The status reply's body as built (before a `reply 11` line or a cut): 11, hardware major and minor, model
    // id, status bits, supply voltage, two zero bytes, the group count high byte first.
    Bytes StatusBody() const;
    // The data groups as built, one after the other in the data area.
    const std::vector<Bytes>& Groups() const { return groups_; }

private:
    // The length a status reply is cut to for this status request (counted); nothing: whole.
    std::optional<uint8_t> NextCut();

    Collector11Scenario scenario_;
    std::vector<Bytes> groups_;
    Collector11Memory memory_;
    uint32_t rate_;
    ReplyFaultRules faults_;
    std::vector<StatusCut> cuts_;
    uint32_t statusRequests_ = 0;
    QuietLineDrop quiet_{kGapMs};
};

std::unique_ptr<SimulatedLogger> MakeCollector11(std::string_view text, uint64_t startMs, std::string& error);

} // namespace kx::tools::collector11
