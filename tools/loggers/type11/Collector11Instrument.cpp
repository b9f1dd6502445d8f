#include "tools/loggers/type11/Collector11Instrument.h"

#include <utility>

namespace kx::tools::collector11 {

namespace {

// The groups built at nowMs (groups that cannot be built: none), or the settings' own without group lines.
std::vector<Bytes> GroupsOf(const Collector11Scenario& scenario, uint64_t nowMs) {
    if (scenario.groups.empty()) {
        return scenario.memory.groups;
    }
    std::string error;
    return BuildGroups(scenario, nowMs, error).value_or(std::vector<Bytes>{});
}

Collector11Settings WithGroups(Collector11Settings settings, std::vector<Bytes> groups) {
    settings.groups = std::move(groups);
    return settings;
}

} // namespace

Collector11Instrument::Collector11Instrument(const Collector11Scenario& scenario, uint64_t nowMs)
    : SeriesInstrument(scenario, GroupsOf(scenario, nowMs), kLead11, {"data-read", "data area"}),
      checksum_(scenario.checksum), memory_(WithGroups(scenario.memory, Groups())) {}

LoggerAnswer Collector11Instrument::Respond(std::span<const uint8_t> frame, uint64_t nowMs) {
    // A frame with another lead byte (a type-5 or type-9 logger's) is no request of this collector.
    if (!frame.empty() && frame[0] != kLead11) {
        LoggerAnswer answer = Heard(frame);
        answer.log.fault = "unknown command, unanswered";
        return answer;
    }
    return SeriesInstrument::Respond(frame, nowMs);
}

std::string Collector11Instrument::SavedState(uint64_t) const {
    // The hardware, the data area's size and whether the groups carry their checksum besides what every
    // instrument of the series saves.
    Collector11Scenario saved;
    saved.memory.hardware = memory_.Hardware();
    saved.memory.dataSize = static_cast<uint32_t>(memory_.DataArea().size());
    saved.checksum = checksum_;
    SaveSeries(saved);
    return WriteCollector11Scenario(saved);
}

std::unique_ptr<SimulatedLogger> MakeCollector11(std::string_view text, uint64_t startMs, std::string& error) {
    return MakeFromScenario<Collector11Instrument>(ReadCollector11Scenario, text, startMs, error);
}

} // namespace kx::tools::collector11
