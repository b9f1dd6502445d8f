#include "tools/loggers/type5/Logger5Instrument.h"

#include <utility>

namespace kx::tools::logger5 {

namespace {

// The groups built at nowMs (a group that cannot be built: none), or the settings' own without group lines.
std::vector<Bytes> GroupsOf(const Logger5Scenario& scenario, uint64_t nowMs) {
    if (scenario.groups.empty()) {
        return scenario.memory.groups;
    }
    std::string error;
    return BuildGroups(scenario, nowMs, error).value_or(std::vector<Bytes>{});
}

Logger5Settings WithGroups(Logger5Settings settings, std::vector<Bytes> groups) {
    settings.groups = std::move(groups);
    return settings;
}

} // namespace

Logger5Instrument::Logger5Instrument(const Logger5Scenario& scenario, uint64_t nowMs)
    : SeriesInstrument(scenario, GroupsOf(scenario, nowMs), LeadOf(scenario.memory.type), {"log-read", "log"}),
      memory_(WithGroups(scenario.memory, Groups())) {}

std::string Logger5Instrument::SavedState(uint64_t) const {
    // The type, the hardware and the log's size besides what every instrument of the series saves.
    Logger5Scenario saved;
    saved.memory.type = memory_.Type();
    saved.memory.hardware = memory_.Hardware();
    saved.memory.logSize = static_cast<uint32_t>(memory_.Log().size());
    SaveSeries(saved);
    return WriteLogger5Scenario(saved);
}

std::unique_ptr<SimulatedLogger> MakeLogger5(std::string_view text, uint64_t startMs, std::string& error) {
    return MakeFromScenario<Logger5Instrument>(ReadLogger5Scenario, text, startMs, error);
}

} // namespace kx::tools::logger5
