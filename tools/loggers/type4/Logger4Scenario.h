#pragma once

#include "tools/loggers/type4/Logger4Memory.h"
#include "tools/skeleton/CalendarDate.h"
#include "tools/skeleton/LinkFraming.h"
#include "tools/skeleton/ScenarioBasics.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Everything a simulated type-4 logger starts from (tools/loggers/type4/README-logger4.md gives the keys): the settings
// its memory is built from (Logger4Settings), what its identification reply carries besides the memory, how its wire
// reverses bits and acknowledges writes, and the logging run it is in. Raw `area` lines (3 the configuration region, 1
// the memory behind it) and `reply` lines replace what is built.
namespace kx::tools::logger4 {

// Which bytes of a reversed frame (a memory read and its reply) travel bit-reversed: every byte after the
// lead byte, or those after the lead byte and the four bytes of the read's head (the request then reverses
// only its sum, the reply its data and sum).
enum class Reversal { AfterLead, AfterPrefix };

// How writes and the start command are acknowledged: the request's payload echoed whole, or one status byte
// (0: taken).
enum class Acknowledge { Echo, Status };

struct Logger4Scenario : ScenarioBasics {
    Logger4Scenario() { startRate = 1200; }

    Logger4Settings memory;
    uint8_t modelId = 0;
    uint8_t statusBits = 2;                   // identification reply byte 10's low nibble
    std::array<uint8_t, 2> current{0, 0};     // identification reply bytes 11 and 12
    uint8_t identityLength = 13;              // 12: the reply ends before byte 12
    std::optional<CalendarDate> delayedStart; // identification reply bytes 5-7 (none: 0)
    Reversal reversal = Reversal::AfterLead;
    Acknowledge acknowledge = Acknowledge::Echo;
    // A logging run started by a start command: when it started, and how many readings it has logged.
    std::optional<CalendarDate> loggingSince;
    uint32_t accrued = 0;
};

std::optional<Logger4Scenario> ReadLogger4Scenario(std::string_view text, std::string& error);
std::string WriteLogger4Scenario(const Logger4Scenario& scenario);

} // namespace kx::tools::logger4
