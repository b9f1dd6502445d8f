#pragma once

#include "tools/loggers/type11/Collector11Memory.h"
#include "tools/loggers/type5/Logger5SeriesScenario.h"
#include "tools/skeleton/LinkFraming.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Everything a simulated type-11 collector starts from (tools/loggers/type11/README-collector11.md gives the keys): the
// settings its memory is built from, its data groups (each a type-3 logger's scenario in kx-logger3's format, or raw
// bytes), whether the groups carry their checksum, what its status reply carries besides the memory, and its
// faults. Raw `area` lines (3 the main space from 0, 4 the block of item 42, 1 the data area) and `reply` lines
// replace what is built.
namespace kx::tools::collector11 {

using logger5::GroupSetting;
using logger5::StatusCut;

// The data groups are type-3 loggers in kx-logger3's scenario format, or raw bytes; the status reply's settings
// and cuts are the type-5 series' (tools/loggers/type5/Logger5SeriesScenario.h).
struct Collector11Scenario : logger5::SeriesScenario {
    Collector11Settings memory; // its groups are built from `groups` by BuildGroups
    bool checksum = true;       // groups built with their type-6 checksum
};

// The groups' bytes: each type-3 logger built by kx-logger3's own code at nowMs
// (tools/loggers/type11/Collector11Groups.h), or the raw bytes, with the overrides written over them; nothing, with the
// reason, when one is refused.
std::optional<std::vector<Bytes>> BuildGroups(const Collector11Scenario& scenario, uint64_t nowMs, std::string& error);

// Reads a scenario; its groups are checked by building them.
std::optional<Collector11Scenario> ReadCollector11Scenario(std::string_view text, std::string& error);
std::string WriteCollector11Scenario(const Collector11Scenario& scenario);

} // namespace kx::tools::collector11
