/*
 * Turns a collector's scenario text into settings and settings back into text. Reading first
 * separates the stored loggers' lines from the outer text, then takes the outer lines key by key,
 * moves raw areas into the memory settings and last builds and lays out everything once as a
 * check. The groups built there are thrown away: BuildGroups builds them again at the time its
 * caller gives.
 */
#include "tools/loggers/type11/Collector11Scenario.h"

#include "tools/loggers/type11/Collector11Groups.h"
#include "tools/skeleton/ScenarioLine.h"
#include "tools/skeleton/ScenarioReader.h"
#include "tools/skeleton/ScenarioWriter.h"

namespace kx::tools::collector11 {

namespace {

// Each group's type-3 logger built by kx-logger3's own code at nowMs.
logger5::GroupBuilder Builder(const Collector11Scenario& s, uint64_t nowMs) {
    // The scenario is captured by reference and must outlive the builder. Its clock and checksum
    // are read when a group is built, so in the reader a checksum line after a group line still
    // counts.
    return [&s, nowMs](const std::string& scenario, std::string& error) {
        return BuildGroup({scenario, nowMs, s.clock, s.checksum}, error);
    };
}

} // namespace

std::optional<std::vector<Bytes>> BuildGroups(const Collector11Scenario& s, uint64_t nowMs, std::string& error) {
    return logger5::BuildSeriesGroups(s.groups, Builder(s, nowMs), error);
}

std::optional<Collector11Scenario> ReadCollector11Scenario(std::string_view text, std::string& error) {
    logger5::GroupLines groupLines;
    const std::optional<std::string> outer = groupLines.Cut(text, error);
    if (!outer) {
        return std::nullopt;
    }
    Collector11Scenario scenario;
    Collector11Settings& m = scenario.memory;
    ScenarioKeys keys;
    keys.areas = 4;
    // No reply of this collector is one byte: nothing can be refused.
    keys.refusable = [](uint8_t) { return false; };
    // Keys missing here, such as item, short-status and group, add an entry per line and so may
    // repeat.
    keys.once = {"hardware", "model-id", "model-word",    "data-version", "status-bits", "supply",
                 "serial",   "password", "memory-option", "data-size",    "group-count", "checksum"};
    const auto family = [&](const std::string& key, ScenarioLine& line, size_t number) {
        if (key == "hardware") {
            const auto [major, minor] = line.Version("hardware version", 255);
            m.hardware = {major, minor};
        } else if (key == "model-id") {
            scenario.modelId = line.Byte("model id");
        } else if (key == "model-word") {
            m.modelWord = line.Byte("model word");
        } else if (key == "data-version") {
            const auto [major, minor] = line.Version("data version", 255);
            m.dataVersion = {major, minor};
        } else if (key == "status-bits") {
            scenario.statusBits = line.Byte("status bits");
        } else if (key == "supply") {
            scenario.supply = line.Byte("supply voltage in 0.05 V");
        } else if (key == "serial") {
            m.serial = logger5::ReadFourBytes(line, "a serial number");
        } else if (key == "password") {
            // The line gives the text first and the switch after it, the order in which the writer
            // puts them.
            m.password = line.Text("password", 12);
            m.passwordOn = line.Switch("password switch", "on", "off");
        } else if (key == "memory-option") {
            m.memoryOption = line.Byte("memory option");
        } else if (key == "data-size") {
            m.dataSize = static_cast<uint32_t>(line.Number("data area size", logger5::kMostLogSize));
        } else if (key == "group-count") {
            scenario.groupCount = line.Word16("group count");
        } else if (key == "checksum") {
            scenario.checksum = line.Switch("group checksum", "on", "off");
        } else if (key == "item") {
            m.items.push_back(logger5::ReadItemLine(line));
        } else if (key == "short-status") {
            scenario.statusCuts.push_back(logger5::ReadStatusCut(line));
        } else if (key == "group") {
            scenario.groups.push_back(groupLines.Read(line, number));
        } else {
            UnknownScenarioKey(key);
        }
    };
    // Filled in along with the scenario, so that the later checks, which see only values, can
    // still name a line.
    ScenarioKeyLines lines;
    if (!ReadScenario(*outer, keys, scenario, family, error, &lines)) {
        if (!groupLines.RawError().empty()) {
            error = groupLines.RawError();
        }
        return std::nullopt;
    }
    const auto fail = [&](size_t line, const std::string& what) {
        error = AtScenarioLine(line, what);
        return std::nullopt;
    };
    // The limit of 4 set above cannot leave out a number in between, so area 2 is turned away
    // here.
    if (lines.areas.count(2)) {
        return fail(lines.areas.at(2), "area 2 is no memory area: the areas are 3 (the main space from 0), 4 (the "
                                       "block of item 42) and 1 (the data area)");
    }
    if (const std::optional<size_t> line = logger5::UnreversedFaultLine(*outer, scenario.faults)) {
        return fail(*line, "nothing on this collector's wire is bit-reversed");
    }
    // The raw areas go into the settings before these are copied for the check, so that the check
    // covers them as well.
    if (scenario.rawAreas.count(3)) {
        m.mainRaw = scenario.rawAreas.at(3);
    }
    if (scenario.rawAreas.count(4)) {
        m.item42Raw = scenario.rawAreas.at(4);
    }
    if (scenario.rawAreas.count(1)) {
        m.dataRaw = scenario.rawAreas.at(1);
    }
    // Each stored logger built once, here, to check it: a bad line of its scenario is named by its line in the
    // whole file.
    Collector11Settings check = m;
    // Time 0 will do because only the outcome of the build matters here; the bytes go into the
    // copy, and the scenario returned keeps its group settings for a later build.
    const std::optional<std::vector<Bytes>> groups = groupLines.Check(scenario.groups, Builder(scenario, 0), error);
    if (!groups) {
        return std::nullopt;
    }
    check.groups = *groups;
    const std::string why = CheckCollector11Settings(check);
    if (!why.empty()) {
        // The opening "a data area" is the one CheckCollector11Settings writes in place of "a log
        // of", so the two texts have to change together; such an error belongs to the data-size
        // line, others are looked up by their wording.
        return fail(why.starts_with("a data area") ? lines.Family("data-size") : logger5::LayoutLine(why, lines), why);
    }
    return scenario;
}

std::string WriteCollector11Scenario(const Collector11Scenario& s) {
    const auto number = [](int64_t value) { return std::to_string(value); };
    const Collector11Settings& m = s.memory;
    std::string out = "# A type-11 collector (kx-collector11).\n";
    out += "hardware " + ScenarioVersion(m.hardware.major, m.hardware.minor) + "\n";
    out += "model-id " + number(s.modelId) + "\n";
    out += "model-word " + number(m.modelWord) + "\n";
    out += "data-version " + ScenarioVersion(m.dataVersion[0], m.dataVersion[1]) + "\n";
    out += "status-bits " + ScenarioHex(s.statusBits) + "\n";
    out += "supply " + number(s.supply) + "\n";
    out += std::string("checksum ") + (s.checksum ? "on" : "off") + "\n";
    // Optional settings get a line only when present, so that reading the text back leaves the
    // same ones unset.
    if (s.groupCount) {
        out += "group-count " + number(*s.groupCount) + "\n";
    }
    if (m.serial) {
        out += "serial " + ScenarioHexBytes(Bytes(m.serial->begin(), m.serial->end())) + "\n";
    }
    if (m.password) {
        out += "password " + ScenarioQuoted(*m.password) + (m.passwordOn ? " on" : " off") + "\n";
    }
    // 0 is the value a scenario without this line starts with, so leaving it out loses nothing.
    if (m.memoryOption != 0) {
        out += "memory-option " + number(m.memoryOption) + "\n";
    }
    if (m.dataSize) {
        out += "data-size " + number(*m.dataSize) + "\n";
    }
    logger5::AppendItemLines(out, m.items);
    logger5::AppendSeriesLines(out, s);
    AppendScenarioBasics(out, s);
    return out;
}

} // namespace kx::tools::collector11
