#pragma once

#include "tools/loggers/type10/Logger10Memory.h"
#include "tools/skeleton/CalendarDate.h"
#include "tools/skeleton/LinkFraming.h"
#include "tools/skeleton/ScenarioBasics.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Everything a simulated type-10 logger starts from (tools/loggers/type10/README-logger10.md gives the keys): the
// settings its memory is built from (Logger10Settings), what its identification reply and tag replies carry besides the
// memory, its address byte, the logging run it is in and the faults of its tag replies. Raw `area` lines (3 the
// configuration memory, 1 the memory from 768, 4 the custom-probe block), `tag` lines and `reply` lines replace what is
// built.
namespace kx::tools::logger10 {

// A fault in the tag list of a 0xD1 reply, by the occurrence of the tag-read request (counted from 1).
enum class TagFaultKind {
    Omit,     // the tag is left out
    Cut,      // the tag's value is cut to `bytes` bytes (its length byte says so)
    Overlong, // the reply's total length says `bytes` more than the tags hold
};
struct TagFault {
    uint32_t from = 1;
    bool onward = true;
    TagFaultKind kind = TagFaultKind::Omit;
    uint8_t tag = 0;
    uint16_t bytes = 0;
};
// The rule as a tag-fault line writes it after the key ("2 cut 32 3").
std::string TagFaultText(const TagFault& fault);

struct Logger10Scenario : ScenarioBasics {
    Logger10Settings memory;
    uint8_t modelId = 0;
    uint8_t status = 0;     // identification reply byte 5; bit 3 follows the memory's wrap
    bool checkFlag = false; // identification reply byte 7, bit 0
    uint8_t address = 0;    // the address byte the logger answers to
    // Current values: tag 112 (channels 0 and 1), tag 128 and tag 136.
    std::array<uint16_t, 4> current{0, 0, 0, 0};
    // A logging run started then that has logged so many readings (each a slot of every enabled channel).
    std::optional<CalendarDate> loggingSince;
    uint32_t logged = 0;
    std::vector<TagFault> tagFaults;
};

std::optional<Logger10Scenario> ReadLogger10Scenario(std::string_view text, std::string& error);
std::string WriteLogger10Scenario(const Logger10Scenario& scenario);

} // namespace kx::tools::logger10
