#pragma once

#include "tools/LinkFraming.h"
#include "tools/Logger5Memory.h"
#include "tools/ScenarioBasics.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Everything a simulated type-5/9 logger starts from (tools/README-logger5.md gives the keys): the settings its
// memory is built from (Logger5Settings), its data groups (each an embedded logger's scenario or raw bytes),
// what its status reply carries besides the memory, and its faults. Raw `area` lines (3 the main space from 0,
// 4 the region of item 42, 1 the log) and `reply` lines replace what is built.
namespace kx::tools::logger5 {

// One data group: an embedded logger (type 1 in a type-5 logger, type 4 in a type-9 logger) in the scenario
// format of that logger's simulator, or the group's raw bytes; the record kind, the length field and the CRC
// written over what is built when given.
struct GroupSetting {
    bool raw = false;
    std::string scenario; // the embedded logger's scenario text
    Bytes bytes;          // a raw group
    std::optional<uint8_t> kind;
    std::optional<uint32_t> length;
    std::optional<uint16_t> crc;
};

// A status reply cut to `length` bytes (its echo 11 and the bytes after it, framed whole with the lead byte
// and the CRC), for the status requests picked by occurrence as fault rules pick them.
struct StatusCut {
    uint32_t from = 1;
    bool onward = true;
    uint8_t length = 5;
};

struct Logger5Scenario : ScenarioBasics {
    Logger5Scenario() { startRate = 9600; }

    Logger5Settings memory; // its groups are built from `groups` by BuildGroups
    std::vector<GroupSetting> groups;
    uint8_t modelId = 0;                // status reply byte 3
    uint8_t statusBits = 1;             // status reply byte 4 (bit 0: the supply is good)
    uint8_t supply = 60;                // status reply byte 5: the supply voltage in 0.05 V
    std::optional<uint16_t> groupCount; // status reply bytes 8-9; default: the groups given
    std::vector<StatusCut> statusCuts;
};

// The groups' bytes: each embedded logger built by its own simulator's builder at nowMs (tools/Logger5Groups.h),
// or the raw bytes, with the overrides written over them; nothing, with the reason, when one is refused.
std::optional<std::vector<Bytes>> BuildGroups(const Logger5Scenario& scenario, uint64_t nowMs, std::string& error);

// Reads a scenario; its groups are checked by building them.
std::optional<Logger5Scenario> ReadLogger5Scenario(std::string_view text, std::string& error);
std::string WriteLogger5Scenario(const Logger5Scenario& scenario);

// The count the status reply reports: groupCount, else the groups given.
uint16_t GroupCountOf(const Logger5Scenario& scenario);

} // namespace kx::tools::logger5
