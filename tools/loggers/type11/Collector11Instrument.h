#pragma once

#include "tools/loggers/type11/Collector11Memory.h"
#include "tools/loggers/type11/Collector11Scenario.h"
#include "tools/loggers/type5/Logger5SeriesInstrument.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// A simulated type-11 collector (tools/loggers/type11/README-collector11.md): on the framing of the type-5 series
// (tools/loggers/type5/Logger5Frame.h) with the lead byte 0xAB, it answers the status request (its group count at bytes
// 8 and 9 of the reply), reads (0x22) and writes (0x33) of its main space and, where its hardware has it, data reads
// (0xDD) of its data area, from a memory it builds itself from its scenario, each data group a type-3 logger
// built by kx-logger3's own code. A request with a bad CRC or an unknown command goes unanswered.
namespace kx::tools::collector11 {

constexpr uint8_t kLead11 = 0xAB;
// The reply wait, the quiet line that drops part of a request, and the status reply's length are the type-5
// series' (tools/loggers/type5/Logger5SeriesInstrument.h).
using logger5::kGapMs;
using logger5::kStatusLength;
using logger5::kWaitMs;

class Collector11Instrument : public logger5::SeriesInstrument {
public:
    Collector11Instrument(const Collector11Scenario& scenario, uint64_t nowMs);

    LoggerAnswer Respond(std::span<const uint8_t> request, uint64_t nowMs) override;
    std::string SavedState(uint64_t nowMs) const override;

    // The collector's own state, for tests.
    const Collector11Memory& Memory() const { return memory_; }

private:
    const logger5::Logger5Memory& Laid() const override { return memory_.Laid(); }
    logger5::Logger5Memory& Laid() override { return memory_.Laid(); }

    bool checksum_;
    Collector11Memory memory_;
};

std::unique_ptr<SimulatedLogger> MakeCollector11(std::string_view text, uint64_t startMs, std::string& error);

} // namespace kx::tools::collector11
