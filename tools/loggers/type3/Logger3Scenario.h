#pragma once

#include "tools/loggers/type3/Logger3Memory.h"
#include "tools/skeleton/ScenarioBasics.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Everything a simulated type-3 logger starts from (tools/loggers/type3/README-logger3.md gives the keys): the memory's
// settings (tools/loggers/type3/Logger3Memory.h), raw `area` lines (3 the header, 1 the memory behind it) and `reply`
// lines over what is built, and the logger's own behaviour on the line.
namespace kx::tools::logger3 {

struct Logger3Scenario : ScenarioBasics {
    Logger3Scenario() { startRate = 1200; }

    Logger3Settings memory;
    std::optional<CalendarDate> start;      // the status block's start count; default item 33's
    uint8_t statusBits = 2;                 // status reply byte 10's low nibble (bit 1: battery good)
    std::array<uint8_t, 2> rawValues{0, 0}; // status reply bytes 11, 12 (11: the current reading)
    uint32_t endDelayMs = 0;                // how long the end command F0 08 FF takes to answer (at most 4500)
    bool answerF1 = false;                  // whether the type-1 memory read F1 is answered
};

constexpr uint32_t kMostEndDelayMs = 4500;

std::optional<Logger3Scenario> ReadLogger3Scenario(std::string_view text, std::string& error);
std::string WriteLogger3Scenario(const Logger3Scenario& scenario);

} // namespace kx::tools::logger3
