#pragma once

#include "tools/Collector11Memory.h"
#include "tools/LinkFraming.h"
#include "tools/ScenarioBasics.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Everything a simulated type-11 collector starts from (tools/README-collector11.md gives the keys): the settings
// its memory is built from, its data groups (each a type-3 logger's scenario in kx-logger3's format, or raw
// bytes), whether the groups carry their checksum, what its status reply carries besides the memory, and its
// faults. Raw `area` lines (3 the main space from 0, 4 the block of item 42, 1 the data area) and `reply` lines
// replace what is built.
namespace kx::tools::collector11 {

// One data group: a type-3 logger in kx-logger3's scenario format, or the group's raw bytes; the record kind,
// the length field and the checksum written over what is built when given.
struct GroupSetting {
    bool raw = false;
    std::string scenario; // the logger's scenario text
    Bytes bytes;          // a raw group
    std::optional<uint8_t> kind;
    std::optional<uint32_t> length;
    std::optional<uint16_t> crc;
};

// A status reply cut to `length` bytes (its echo 11 and the bytes after it, framed whole), for the status
// requests picked by occurrence as fault rules pick them.
struct StatusCut {
    uint32_t from = 1;
    bool onward = true;
    uint8_t length = 5;
};

struct Collector11Scenario : ScenarioBasics {
    Collector11Scenario() { startRate = 9600; }

    Collector11Settings memory; // its groups are built from `groups` by BuildGroups
    std::vector<GroupSetting> groups;
    bool checksum = true;               // groups built with their type-6 checksum
    uint8_t modelId = 0;                // status reply byte 3
    uint8_t statusBits = 1;             // status reply byte 4
    uint8_t supply = 60;                // status reply byte 5: the supply voltage in 0.05 V
    std::optional<uint16_t> groupCount; // status reply bytes 8-9; default: the groups given
    std::vector<StatusCut> statusCuts;
};

// The groups' bytes: each type-3 logger built by kx-logger3's own code at nowMs (tools/Collector11Groups.h), or
// the raw bytes, with the overrides written over them; nothing, with the reason, when one is refused.
std::optional<std::vector<Bytes>> BuildGroups(const Collector11Scenario& scenario, uint64_t nowMs, std::string& error);

// Reads a scenario; its groups are checked by building them.
std::optional<Collector11Scenario> ReadCollector11Scenario(std::string_view text, std::string& error);
std::string WriteCollector11Scenario(const Collector11Scenario& scenario);

// The count the status reply reports: groupCount, else the groups given.
uint16_t GroupCountOf(const Collector11Scenario& scenario);

} // namespace kx::tools::collector11
