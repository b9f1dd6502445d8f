/*
 * Turns scenario text into the starting state of a simulated type-5 or type-9 logger, and such a
 * state back into text. Reading cuts the embedded scenarios out first, passes the remaining lines
 * through one key handler, then tests the result as a whole: areas, faults, groups and memory
 * layout. The groups built while reading serve that test alone; BuildGroups makes them again for a
 * given time. A new key needs a branch in the reader and a line in the writer to survive a round
 * trip.
 */
#include "tools/loggers/type5/Logger5Scenario.h"

#include "tools/loggers/type5/Logger5Groups.h"
#include "tools/skeleton/ScenarioLine.h"
#include "tools/skeleton/ScenarioReader.h"
#include "tools/skeleton/ScenarioWriter.h"

namespace kx::tools::logger5 {

namespace {

// Each group's embedded logger (type 1 in a type-5 logger, type 4 in a type-9 logger) built by its own
// simulator's builder at nowMs.
GroupBuilder Builder(const Logger5Scenario& s, uint64_t nowMs) {
    // The scenario is captured by reference, so the builder must not outlive it. Its type is
    // looked up when a group is built, not here.
    return [&s, nowMs](const std::string& scenario, std::string& error) {
        return BuildGroup({static_cast<uint32_t>(s.memory.type == 9 ? 4 : 1), scenario, nowMs, s.clock}, error);
    };
}

} // namespace

std::optional<std::vector<Bytes>> BuildGroups(const Logger5Scenario& s, uint64_t nowMs, std::string& error) {
    return BuildSeriesGroups(s.groups, Builder(s, nowMs), error);
}

std::optional<Logger5Scenario> ReadLogger5Scenario(std::string_view text, std::string& error) {
    GroupLines groupLines;
    const std::optional<std::string> outer = groupLines.Cut(text, error);
    if (!outer) {
        return std::nullopt;
    }
    Logger5Scenario scenario;
    Logger5Settings& m = scenario.memory;
    ScenarioKeys keys;
    keys.areas = 4;
    // No reply of this logger is one byte: nothing can be refused.
    keys.refusable = [](uint8_t) { return false; };
    // The keys user-text, item, short-status and group are left out because each may stand on
    // several lines; the handler collects them by index or in lists.
    keys.once = {"type",     "hardware", "model-id",   "model-word",    "data-version", "status-bits", "supply",
                 "serial",   "text1",    "text7",      "options",       "options2",     "flags",       "interval",
                 "password", "unit",     "thresholds", "memory-option", "log-size",     "group-count"};
    const auto family = [&](const std::string& key, ScenarioLine& line, size_t number) {
        if (key == "type") {
            const uint64_t type = line.Number("type", 9);
            if (type != 5 && type != 9) {
                throw ScenarioError("the type is 5 or 9");
            }
            m.type = static_cast<uint8_t>(type);
        } else if (key == "hardware") {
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
            m.serial = ReadFourBytes(line, "a serial number");
        } else if (key == "text1") {
            m.text1 = line.Text("text of item 1", 16);
        } else if (key == "text7") {
            m.text7 = line.Text("text of item 7", 32);
        } else if (key == "user-text") {
            const uint8_t index = line.Byte("user text index", kUserTexts - 1);
            // The map would let a second text for the same index replace the first unnoticed, so a
            // repeat is refused.
            if (m.userTexts.count(index)) {
                throw ScenarioError("a second user text " + std::to_string(index));
            }
            m.userTexts[index] = line.Text("user text", 25);
        } else if (key == "options") {
            m.options = line.Byte("option byte");
        } else if (key == "options2") {
            m.options2 = line.Byte("second option byte");
        } else if (key == "flags") {
            m.flags = line.Byte("flag byte");
        } else if (key == "interval") {
            m.interval = line.Word16("interval");
        } else if (key == "password") {
            m.password = line.Text("password", 12);
            m.passwordOn = line.Switch("password switch", "on", "off");
        } else if (key == "unit") {
            m.celsius = line.Switch("unit", "celsius", "fahrenheit");
        } else if (key == "thresholds") {
            // Values in braces are evaluated left to right, so the bytes are taken from the line
            // as low, middle, high. Arguments of an ordinary function call would not have that
            // guarantee.
            m.thresholds = {line.Byte("low threshold"), line.Byte("middle threshold"), line.Byte("high threshold")};
        } else if (key == "memory-option") {
            m.memoryOption = line.Byte("memory option");
        } else if (key == "log-size") {
            m.logSize = static_cast<uint32_t>(line.Number("log size", kMostLogSize));
        } else if (key == "group-count") {
            scenario.groupCount = line.Word16("group count");
        } else if (key == "item") {
            m.items.push_back(ReadItemLine(line));
        } else if (key == "short-status") {
            scenario.statusCuts.push_back(ReadStatusCut(line));
        } else if (key == "group") {
            scenario.groups.push_back(groupLines.Read(line, number));
        } else {
            UnknownScenarioKey(key);
        }
    };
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
    // Only areas 1, 3 and 4 are copied into the settings below. Without this test the bytes of an
    // area 2 line would be read and then have no effect.
    if (lines.areas.count(2)) {
        return fail(lines.areas.at(2), "area 2 is no memory area: the areas are 3 (the main space from 0), 4 (the "
                                       "region of item 42) and 1 (the log)");
    }
    // SeriesInstrument::Respond leaves a reply as it is under such a rule, so the scenario is
    // refused here instead of running with a fault that does nothing.
    if (const std::optional<size_t> line = UnreversedFaultLine(*outer, scenario.faults)) {
        return fail(*line, "nothing on this logger's wire is bit-reversed");
    }
    // The raw areas go into m before it is copied for the check, so that their lengths are tested
    // too.
    if (scenario.rawAreas.count(3)) {
        m.mainRaw = scenario.rawAreas.at(3);
    }
    if (scenario.rawAreas.count(4)) {
        m.item42Raw = scenario.rawAreas.at(4);
    }
    if (scenario.rawAreas.count(1)) {
        m.logRaw = scenario.rawAreas.at(1);
    }
    // Each embedded logger built once, here, to check it: a bad line of its scenario is named by its line in
    // the whole file.
    Logger5Settings check = m;
    // By now the whole text has been read, so the type line may stand behind the group lines and
    // still select the right embedded logger. Time 0 will do because these bytes are dropped after
    // the check.
    const std::optional<std::vector<Bytes>> groups = groupLines.Check(scenario.groups, Builder(scenario, 0), error);
    if (!groups) {
        return std::nullopt;
    }
    // Only the copy receives the groups; scenario.memory.groups stays empty. They must be in place
    // before the check, which may take the log's size from them: a raw log of 300 bytes fits
    // beside 300 bytes of groups (512), but not without groups (256).
    check.groups = *groups;
    const std::string why = CheckLogger5Settings(check);
    if (!why.empty()) {
        // The texts of items 1 and 7 are named by their own lines.
        size_t line = LayoutLine(why, lines);
        // The message is recognised by its opening words, so a rewording in CheckLogger5Settings
        // must be followed here. The space after the number matters: without it, a message on item
        // 17 would match item 1 as well.
        if (why.starts_with("item 1 ")) {
            line = lines.Family("text1");
        } else if (why.starts_with("item 7 ")) {
            line = lines.Family("text7");
        }
        return fail(line, why);
    }
    return scenario;
}

// Uses the reader's own keys. Optional values get a line only when set, so that reading the text
// back leaves the others unset.
std::string WriteLogger5Scenario(const Logger5Scenario& s) {
    const auto number = [](int64_t value) { return std::to_string(value); };
    const Logger5Settings& m = s.memory;
    std::string out = "# A type-" + number(m.type) + " logger (kx-logger5).\n";
    out += "type " + number(m.type) + "\n";
    out += "hardware " + ScenarioVersion(m.hardware.major, m.hardware.minor) + "\n";
    out += "model-id " + number(s.modelId) + "\n";
    out += "model-word " + number(m.modelWord) + "\n";
    out += "data-version " + ScenarioVersion(m.dataVersion[0], m.dataVersion[1]) + "\n";
    out += "status-bits " + ScenarioHex(s.statusBits) + "\n";
    out += "supply " + number(s.supply) + "\n";
    // An unset count stays out of the text, so that it is not fixed at today's number of groups.
    if (s.groupCount) {
        out += "group-count " + number(*s.groupCount) + "\n";
    }
    if (m.serial) {
        out += "serial " + ScenarioHexBytes(Bytes(m.serial->begin(), m.serial->end())) + "\n";
    }
    if (m.text1) {
        out += "text1 " + ScenarioQuoted(*m.text1) + "\n";
    }
    if (m.text7) {
        out += "text7 " + ScenarioQuoted(*m.text7) + "\n";
    }
    for (const auto& [index, text] : m.userTexts) {
        out += "user-text " + number(index) + " " + ScenarioQuoted(text) + "\n";
    }
    out += "options " + ScenarioHex(m.options) + "\n";
    out += "options2 " + ScenarioHex(m.options2) + "\n";
    out += "flags " + ScenarioHex(m.flags) + "\n";
    out += "interval " + number(m.interval) + "\n";
    if (m.password) {
        out += "password " + ScenarioQuoted(*m.password) + (m.passwordOn ? " on" : " off") + "\n";
    }
    out += std::string("unit ") + (m.celsius ? "celsius" : "fahrenheit") + "\n";
    out +=
        "thresholds " + number(m.thresholds[0]) + " " + number(m.thresholds[1]) + " " + number(m.thresholds[2]) + "\n";
    // Zero is what the reader assumes without this line, and the one value accepted on hardware
    // where item 24 has no place.
    if (m.memoryOption != 0) {
        out += "memory-option " + number(m.memoryOption) + "\n";
    }
    if (m.logSize) {
        out += "log-size " + number(*m.logSize) + "\n";
    }
    // The entries keep the order of the list, which matters when two of them write the same bytes:
    // BuildItems lets the later one win.
    AppendItemLines(out, m.items);
    AppendSeriesLines(out, s);
    AppendScenarioBasics(out, s);
    return out;
}

} // namespace kx::tools::logger5
