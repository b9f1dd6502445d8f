#pragma once

#include "tools/loggers/type5/Logger5Memory.h"
#include "tools/loggers/type5/Logger5Scenario.h"
#include "tools/loggers/type5/Logger5SeriesInstrument.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// A simulated type-5 or type-9 logger (tools/loggers/type5/README-logger5.md): it answers the status request, reads
// (0x22) and writes (0x33) of its main space and, where its hardware has it, log reads (0xDD) of its log, from a memory
// it builds itself from its scenario, its data groups each built by the embedded logger's own simulator. A request with
// a bad CRC or an unknown command goes unanswered.
namespace kx::tools::logger5 {

class Logger5Instrument : public SeriesInstrument {
public:
    Logger5Instrument(const Logger5Scenario& scenario, uint64_t nowMs);

    std::string SavedState(uint64_t nowMs) const override;

    // The logger's own state, for tests.
    const Logger5Memory& Memory() const { return memory_; }
    Logger5Memory& Memory() { return memory_; }

private:
    const Logger5Memory& Laid() const override { return memory_; }
    Logger5Memory& Laid() override { return memory_; }

    Logger5Memory memory_;
};

std::unique_ptr<SimulatedLogger> MakeLogger5(std::string_view text, uint64_t startMs, std::string& error);

} // namespace kx::tools::logger5
