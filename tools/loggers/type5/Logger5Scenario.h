#pragma once

#include "tools/loggers/type5/Logger5Memory.h"
#include "tools/loggers/type5/Logger5SeriesScenario.h"
#include "tools/skeleton/LinkFraming.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Everything a simulated type-5/9 logger starts from (tools/loggers/type5/README-logger5.md gives the keys): the
// settings its memory is built from (Logger5Settings), its data groups (each an embedded logger's scenario or raw
// bytes), what its status reply carries besides the memory, and its faults. Raw `area` lines (3 the main space from 0,
// 4 the region of item 42, 1 the log) and `reply` lines replace what is built.
namespace kx::tools::logger5 {

// The data groups are embedded loggers (type 1 in a type-5 logger, type 4 in a type-9 logger) in the scenario
// format of that logger's simulator, or raw bytes (tools/loggers/type5/Logger5SeriesScenario.h).
struct Logger5Scenario : SeriesScenario {
    Logger5Settings memory; // its groups are built from `groups` by BuildGroups
};

// The groups' bytes: each embedded logger built by its own simulator's builder at nowMs
// (tools/loggers/type5/Logger5Groups.h), or the raw bytes, with the overrides written over them; nothing, with the
// reason, when one is refused.
std::optional<std::vector<Bytes>> BuildGroups(const Logger5Scenario& scenario, uint64_t nowMs, std::string& error);

// Reads a scenario; its groups are checked by building them.
std::optional<Logger5Scenario> ReadLogger5Scenario(std::string_view text, std::string& error);
std::string WriteLogger5Scenario(const Logger5Scenario& scenario);

} // namespace kx::tools::logger5
