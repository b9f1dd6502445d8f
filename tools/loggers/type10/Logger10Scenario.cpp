/*
 * Converts a type-10 logger scenario between its text form and a Logger10Scenario. On reading, a
 * lambda fills the scenario from one key line at a time. The steps that need the whole text follow
 * in a fixed order: generated readings, the default probe of channel 0, raw areas, then the check
 * of the finished settings. A fault within a line is thrown as a ScenarioError, while one found
 * after the lines comes back as nullopt with the reason in error. Writing produces lines in the
 * same grammar, so a key changed on one side has to change on the other.
 */
#include "tools/loggers/type10/Logger10Scenario.h"

#include "tools/skeleton/ScenarioLine.h"
#include "tools/skeleton/ScenarioReader.h"
#include "tools/skeleton/ScenarioWriter.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <map>

namespace kx::tools::logger10 {

namespace {

// The most reading slots a scenario lists or generates (a wrapped memory keeps the newest of them).
constexpr size_t kMostReadings = 1u << 18;
// The probe code of channel 0 when the scenario names none.
constexpr uint8_t kDefaultProbe = 3;

// The limit of 1 leaves 0 and 1 as the values a switch can have.
bool Flag(ScenarioLine& line, const char* what) {
    return line.Number(what, 1) != 0;
}

// The result indexes m.channels without another test, so the limit of 2 here has to match the
// three channels that the writer goes through.
unsigned Channel(ScenarioLine& line) {
    return static_cast<unsigned>(line.Number("channel number", 2));
}

// N, N+ or * (every one, the default when no occurrence is given).
void ReadOccurrence(ScenarioLine& line, TagFault& fault) {
    const std::string& next = line.Peek();
    // The star is consumed and the fault keeps its defaults, from 1 and onward, which together
    // mean every occurrence.
    if (next == "*") {
        line.Word("occurrence");
        return;
    }
    // A word that does not begin with a digit is already the fault kind, so it stays unread for
    // ReadTagFault: "omit 32" means the same as "* omit 32". The cast is needed because isdigit is
    // undefined for negative char values.
    if (next.empty() || !std::isdigit(static_cast<unsigned char>(next[0]))) {
        return;
    }
    std::string text = line.Word("occurrence");
    // Overwrites the default of true: "3+" gives onward with "3" left to parse, plain "3" gives
    // that one occurrence only. The word begins with a digit, so text is not empty after the plus
    // is removed.
    fault.onward = text.back() == '+';
    if (fault.onward) {
        text.pop_back();
    }
    uint32_t value = 0;
    const auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end test refuses trailing characters as in "3x", and result reports a number too large
    // for 32 bits. Zero is refused because occurrences count from 1.
    if (result != std::errc() || end != text.data() + text.size() || value == 0) {
        throw ScenarioError("bad occurrence (N, N+ or *, counted from 1)");
    }
    fault.from = value;
}

// Reads the occurrence, then the kind, then the operands that belong to that kind. "2 cut 32 3"
// gives from 2, onward false, kind Cut, tag 32 and bytes 3; TagFaultText turns that back into the
// same words.
TagFault ReadTagFault(ScenarioLine& line) {
    TagFault fault;
    ReadOccurrence(line, fault);
    const std::string kind = line.Word("tag fault kind");
    if (kind == "omit") {
        fault.kind = TagFaultKind::Omit;
        fault.tag = line.Byte("tag");
    } else if (kind == "cut") {
        fault.kind = TagFaultKind::Cut;
        fault.tag = line.Byte("tag");
        fault.bytes = line.Byte("value bytes left");
    } else if (kind == "overlong") {
        fault.kind = TagFaultKind::Overlong;
        fault.bytes = static_cast<uint16_t>(line.Number("bytes past the data", 0xFFFF));
        // Zero would leave the total length as it is, so the rule would have no effect.
        if (fault.bytes == 0) {
            throw ScenarioError("an overlong length says at least 1 byte more");
        }
    } else {
        throw ScenarioError("unknown tag fault '" + kind + "' (omit, cut or overlong)");
    }
    return fault;
}

} // namespace

// The occurrence is written in the shortest form ReadOccurrence takes: from 1 onward is "*", from
// 3 onward is "3+", and the third alone is "3".
std::string TagFaultText(const TagFault& f) {
    const std::string occurrence = f.onward && f.from == 1 ? "*"
                                   : f.onward              ? std::to_string(f.from) + "+"
                                                           : std::to_string(f.from);
    switch (f.kind) {
    case TagFaultKind::Omit:
        return occurrence + " omit " + std::to_string(f.tag);
    case TagFaultKind::Cut:
        return occurrence + " cut " + std::to_string(f.tag) + " " + std::to_string(f.bytes);
    case TagFaultKind::Overlong:
        // The last kind leaves the switch and is written by the return below, so the function has
        // a return value on every path.
        break;
    }
    return occurrence + " overlong " + std::to_string(f.bytes);
}

std::optional<Logger10Scenario> ReadLogger10Scenario(std::string_view text, std::string& error) {
    Logger10Scenario scenario;
    Logger10Settings& m = scenario.memory;
    ScenarioKeys keys;
    // Area numbers up to 4 take in 2, which this logger does not have; it is refused once the
    // lines are read.
    keys.areas = 4;
    keys.tags = true;
    keys.refusable = [](uint8_t) { return false; }; // no command of this logger has a one-byte reply
    // Keys missing from this list are those a scenario may repeat, such as channel, reading, item,
    // probe-segment and tag-fault. A new key with a single value belongs in the list, otherwise a
    // second line would silently replace the first.
    keys.once = {
        "version",    "model-id",       "status",      "check-flag", "address",     "memory-size",  "capacity",
        "slots",      "write-position", "wrap",        "serial",     "text",        "password",     "password-switches",
        "options",    "logging-option", "start-flags", "interval",   "start-delay", "start",        "latest",
        "configured", "zone",           "scale",       "resolution", "battery",     "custom-probe", "current",
        "generate",   "logging-since"};
    // Held back until all lines are read, since the number of values depends on which channels are
    // enabled and how many readings are listed, and those lines may come later.
    std::optional<std::array<uint32_t, 3>> generate; // count, seed, mask
    // Handles one line of a key belonging to this logger. Operands are taken from the line in the
    // order they are written, so the order of the calls on line is the grammar of the key.
    const auto family = [&](const std::string& key, ScenarioLine& line, size_t) {
        if (key == "version") {
            const auto [major, minor] = line.Version("version", 15);
            m.version = {major, minor};
        } else if (key == "model-id") {
            scenario.modelId = line.Byte("model id");
        } else if (key == "status") {
            scenario.status = line.Byte("status byte");
        } else if (key == "check-flag") {
            scenario.checkFlag = Flag(line, "check flag");
        } else if (key == "address") {
            scenario.address = line.Byte("address byte");
        } else if (key == "memory-size") {
            m.sizeCode = line.Byte("memory size code", kMostSizeCode);
        } else if (key == "capacity") {
            m.capacity = line.Word16("capacity");
        } else if (key == "slots") {
            m.slots = line.Word16("slots to use");
        } else if (key == "write-position") {
            m.writePosition = line.Word16("write position");
        } else if (key == "wrap") {
            // Both wrap and write-position set the position, so the later line decides it if a
            // scenario has both. The wrapped flag stays set in either order.
            m.wrapped = true;
            m.writePosition = line.Word16("write position");
        } else if (key == "serial") {
            const Bytes bytes = line.HexRun("serial byte");
            // Tested before the four bytes are indexed below.
            if (bytes.size() != 4) {
                throw ScenarioError("a serial number is four hex bytes");
            }
            m.serial = std::array<uint8_t, 4>{bytes[0], bytes[1], bytes[2], bytes[3]};
        } else if (key == "text") {
            m.text = line.Text("text", 24);
        } else if (key == "password") {
            m.password = line.Text("password", 8);
        } else if (key == "password-switches") {
            m.passwordOn16 = Flag(line, "password switch (item 15)");
            m.passwordOn17 = Flag(line, "password switch (item 40)");
        } else if (key == "options") {
            m.options = line.Byte("options byte");
        } else if (key == "logging-option") {
            m.loggingOption = line.Byte("logging option byte");
        } else if (key == "start-flags") {
            m.startFlags = line.Byte("start flags");
        } else if (key == "interval") {
            m.interval = line.Byte("interval");
            // The unit is stored as a code, 2 for minutes and 1 for seconds: "interval 5 minutes"
            // gives interval 5 and unit 2. The writer tests for the same 2.
            m.intervalUnit = line.Switch("interval unit", "minutes", "seconds") ? 2 : 1;
        } else if (key == "start-delay") {
            m.startDelay = line.Byte("start delay");
        } else if (key == "start") {
            m.start = line.Date("start");
        } else if (key == "latest") {
            m.latest = line.Date("latest reading");
        } else if (key == "configured") {
            m.configured = line.Date("last configuration");
        } else if (key == "zone") {
            // Counted in half hours, so 11 is five and a half hours and -8 is minus four hours.
            m.zone = static_cast<int>(line.Signed("time zone in half hours", -32, 31));
            if (!line.Done()) {
                if (line.Word("daylight") != "daylight") {
                    throw ScenarioError("after the zone only 'daylight'");
                }
                m.daylight = true;
            }
        } else if (key == "scale") {
            // Stored as 2 for fahrenheit and 1 for celsius, the codes the writer turns back into
            // words.
            m.scale = line.Switch("scale", "fahrenheit", "celsius") ? 2 : 1;
        } else if (key == "resolution") {
            m.resolution = line.Byte("resolution code");
        } else if (key == "battery") {
            m.batteryRated = static_cast<uint32_t>(line.Number("rated battery count", 0xFFFFFFFF));
            m.batteryUsed = static_cast<uint32_t>(line.Number("battery count used", 0xFFFFFFFF));
            // The third count is optional, and batteryAtConfig stays empty without it, which is
            // not the same as a count of 0.
            if (!line.Done()) {
                m.batteryAtConfig = static_cast<uint32_t>(line.Number("battery count at configuration", 0xFFFFFFFF));
            }
        } else if (key == "channel") {
            ChannelSettings& ch = m.channels[Channel(line)];
            ch.probe = line.Byte("probe code");
            // Naming a probe also switches the channel on, replacing what earlier lines set. A
            // "present 1 0" or "enabled 1 0" line therefore has to come after "channel 1 3" to
            // have an effect.
            ch.present = true;
            ch.enabled = true;
        } else if (key == "present") {
            ChannelSettings& ch = m.channels[Channel(line)];
            ch.present = Flag(line, "present switch");
        } else if (key == "enabled") {
            ChannelSettings& ch = m.channels[Channel(line)];
            ch.enabled = Flag(line, "enabled switch");
        } else if (key == "name") {
            ChannelSettings& ch = m.channels[Channel(line)];
            ch.name = line.Text("channel name", 8);
        } else if (key == "limits") {
            ChannelSettings& ch = m.channels[Channel(line)];
            ch.low = line.Word16("raw low limit");
            ch.high = line.Word16("raw high limit");
        } else if (key == "scale-limits") {
            ChannelSettings& ch = m.channels[Channel(line)];
            // The bounds given to Signed are those of int16_t, so the casts here lose nothing.
            ch.limit34 = static_cast<int16_t>(line.Signed("limit (item 34)", -32768, 32767));
            ch.limit35 = static_cast<int16_t>(line.Signed("limit (item 35)", -32768, 32767));
            ch.span47 = static_cast<int16_t>(line.Signed("span (item 47)", -32768, 32767));
        } else if (key == "alarm") {
            ChannelSettings& ch = m.channels[Channel(line)];
            ch.alarmBits = line.Byte("alarm bits");
            // The counts go up to 256, one more than a byte holds, hence Number and a 16-bit field
            // in place of Byte.
            ch.firstCount = static_cast<uint16_t>(line.Number("first alarm count", 256));
            ch.secondCount = static_cast<uint16_t>(line.Number("second alarm count", 256));
        } else if (key == "display") {
            ChannelSettings& ch = m.channels[Channel(line)];
            ch.display = line.Byte("display bits");
        } else if (key == "custom-probe") {
            // custom-probe and probe-segment lines may come in either order. Whichever is first
            // creates the probe and later ones reuse it, so segments already read are not lost.
            CustomProbe& probe = m.probe ? *m.probe : m.probe.emplace();
            // Initialisers in braces are evaluated from left to right, which guarantees that day,
            // month and year are taken in that order.
            probe.date = {line.HexByte("calibration day"), line.HexByte("calibration month"),
                          line.HexByte("calibration year")};
            if (!line.Done()) {
                probe.address = static_cast<uint32_t>(line.Number("custom-probe address", 0xFFFFFF));
            }
        } else if (key == "probe-segment") {
            CustomProbe& probe = m.probe ? *m.probe : m.probe.emplace();
            ProbeSegment segment;
            segment.key = line.Word16("segment key");
            for (uint16_t& value : segment.values) {
                value = line.Word16("segment value");
            }
            // Tested before the push, so the list does not grow past kMostSegments.
            if (probe.segments.size() == kMostSegments) {
                throw ScenarioError("a custom probe holds at most 5 segments");
            }
            probe.segments.push_back(segment);
        } else if (key == "current") {
            // The first two values are asked for whatever the line holds, the last two only if
            // something is left. "current 100 200" sets the first two and leaves the others at
            // their default of 0.
            for (size_t i = 0; i < scenario.current.size() && (i < 2 || !line.Done()); ++i) {
                scenario.current[i] = line.Word16("current value");
            }
        } else if (key == "reading") {
            // Without this test an empty line would pass unnoticed, as the loop below would not
            // run.
            if (line.Done()) {
                throw ScenarioError("a reading line holds one value or more");
            }
            while (!line.Done()) {
                // Tested before each push, across all reading lines together, so a long scenario
                // stops at the limit of 262144 instead of growing the vector further.
                if (m.readings.size() >= kMostReadings) {
                    throw ScenarioError("more than " + std::to_string(kMostReadings) + " readings");
                }
                m.readings.push_back(line.Word16("reading"));
            }
        } else if (key == "generate") {
            const uint32_t count = static_cast<uint32_t>(line.Number("readings per channel", kMostReadings));
            const uint32_t seed = static_cast<uint32_t>(line.Number("seed", 0xFFFFFFFF));
            // Without a mask the values lie between 0 and 1023. The largest mask is 0xFFFF, so a
            // masked value fits a 16-bit reading.
            const uint32_t mask = line.Done() ? 0x3FF : static_cast<uint32_t>(line.Number("value mask", 0xFFFF));
            generate = std::array<uint32_t, 3>{count, seed, mask};
        } else if (key == "item") {
            ItemWrite item;
            item.item = line.Byte("item id", 53);
            item.channel = static_cast<uint8_t>(Channel(line));
            // Fills either the number or the bytes of the item; the writer tells the two forms
            // apart by whether number is set.
            line.ItemValue(item.number, item.bytes);
            m.items.push_back(std::move(item));
        } else if (key == "logging-since") {
            scenario.loggingSince = line.Date("logging start");
            scenario.logged = static_cast<uint32_t>(line.Number("readings logged", 0xFFFFFFFF));
        } else if (key == "tag-fault") {
            scenario.tagFaults.push_back(ReadTagFault(line));
        } else {
            UnknownScenarioKey(key);
        }
    };
    // Remembers the lines where keys and areas stood, so that the checks after reading can still
    // point at one.
    ScenarioKeyLines lines;
    if (!ReadScenario(text, keys, scenario, family, error, &lines)) {
        return std::nullopt;
    }
    const auto fail = [&](size_t line, const std::string& what) {
        error = AtScenarioLine(line, what);
        return std::nullopt;
    };
    if (lines.areas.count(2)) {
        return fail(lines.areas.at(2), "area 2 is no memory area: the areas are 3 (the configuration memory), 1 "
                                       "(the memory from 768) and 4 (the custom-probe block)");
    }
    for (const ReplyFaultRule& rule : scenario.faults) {
        if (rule.fault.kind == ReplyFaultKind::Unreversed) {
            return fail(0, "nothing on this logger's wire is bit-reversed: no unreversed fault");
        }
        if (rule.fault.kind == ReplyFaultKind::Refuse) {
            return fail(0, "no command of this logger has a one-byte reply to refuse");
        }
    }
    if (generate) {
        const auto [count, first, mask] = *generate;
        // The count is per channel: 1000 with two enabled channels adds 2000 values after the
        // listed readings. 100000 with three would be 300000, over the limit of 262144, and is
        // refused before anything is added.
        const uint64_t total = uint64_t{count} * EnabledCount(m);
        if (m.readings.size() + total > kMostReadings) {
            return fail(lines.Family("generate"), "more than " + std::to_string(kMostReadings) + " readings");
        }
        // A repeatable walk: a linear congruential sequence, bits 16-31 under the mask.
        uint32_t seed = first;
        for (uint64_t i = 0; i < total; ++i) {
            m.readings.push_back(static_cast<uint16_t>(WalkStep(seed) & mask));
        }
    }
    // A logger has a probe: channel 0 of a scenario that names none is a temperature probe of code 3, present and
    // enabled unless the scenario says otherwise (as the channel is by default).
    if (ChannelSettings& first = m.channels[0]; !first.probe) {
        first.probe = kDefaultProbe;
        first.present = first.present.value_or(true);
        first.enabled = first.enabled.value_or(true);
    }
    // Raw areas go into the settings before the check below, so that the check is made on settings
    // that already hold them.
    if (scenario.rawAreas.count(3)) {
        m.configuration = scenario.rawAreas.at(3);
    }
    if (scenario.rawAreas.count(1)) {
        m.readingsRaw = scenario.rawAreas.at(1);
    }
    if (scenario.rawAreas.count(4)) {
        m.probeRaw = scenario.rawAreas.at(4);
    }
    // An empty string means the settings are accepted. This comes last because generated readings,
    // the default probe and the raw areas all change m.
    const std::string why = CheckLogger10Settings(m);
    if (!why.empty()) {
        // The line that gave rise to it: the first of the keys that can, in the order the check looks.
        size_t line = 0;
        const auto first = [&](std::initializer_list<const char*> keysToTry) {
            for (const char* key : keysToTry) {
                line = line ? line : lines.Family(key);
            }
        };
        // The line is chosen by words in the reason, so rewording a message of
        // CheckLogger10Settings can change the line reported. The order of the tests matters too,
        // since a reason containing several of these words goes to the first match. A reason
        // naming area 3 or 4 must arise only when the scenario has that area line, because at()
        // throws for a missing key.
        if (why.find("area 3") != std::string::npos) {
            line = lines.areas.at(3);
        } else if (why.find("area 4") != std::string::npos) {
            line = lines.areas.at(4);
        } else if (why.find("item ") == 0) {
            first({"item"});
        } else if (why.find("battery") != std::string::npos) {
            first({"battery", "configured"});
        } else if (why.find("packed date") != std::string::npos) {
            first({"start", "latest", "configured"});
        } else if (why.find("zone") != std::string::npos) {
            first({"zone"});
        } else if (why.find("segments") != std::string::npos ||
                   why.find("custom-probe block lies") != std::string::npos) {
            first({"custom-probe", "probe-segment"});
        } else if (why.find("write position") != std::string::npos) {
            first({"wrap", "write-position"});
        } else if (why.find("readings") != std::string::npos) {
            first({"reading", "generate"});
        } else if (why.find("slots") != std::string::npos) {
            first({"slots", "wrap", "capacity"});
        } else {
            first({"capacity", "custom-probe", "memory-size"});
            // The area 1 line is named only if none of the three keys gave a line.
            if (lines.areas.count(1) && line == 0) {
                line = lines.areas.at(1);
            }
        }
        return fail(line, why);
    }
    return scenario;
}

// Writes the scenario as lines for ReadLogger10Scenario. Optional settings without a value are
// mostly left out, so that they stay unset when read back. A generate line is not reproduced: its
// values are already in m.readings and come out as reading lines.
std::string WriteLogger10Scenario(const Logger10Scenario& s) {
    const auto number = [](int64_t value) { return std::to_string(value); };
    const Logger10Settings& m = s.memory;
    std::string out = "# A type-10 logger (kx-logger10).\n";
    out += "version " + number(m.version.major) + "." + number(m.version.minor) + "\n";
    out += "model-id " + number(s.modelId) + "\n";
    out += "status " + ScenarioHex(s.status) + "\n";
    out += "check-flag " + number(s.checkFlag ? 1 : 0) + "\n";
    out += "address " + number(s.address) + "\n";
    out += "memory-size " + number(m.sizeCode) + "\n";
    out += "capacity " + number(m.capacity) + "\n";
    if (m.slots) {
        out += "slots " + number(*m.slots) + "\n";
    }
    // The wrap line carries the position itself, so only one of the two keys is written. A wrapped
    // memory without a position gets 0.
    if (m.wrapped) {
        out += "wrap " + number(m.writePosition.value_or(0)) + "\n";
    } else if (m.writePosition) {
        out += "write-position " + number(*m.writePosition) + "\n";
    }
    if (m.serial) {
        AppendScenarioHexLines(out, "serial", Bytes(m.serial->begin(), m.serial->end()));
    }
    if (m.text) {
        out += "text " + ScenarioQuoted(*m.text) + "\n";
    }
    if (m.password) {
        out += "password " + ScenarioQuoted(*m.password) + "\n";
    }
    // One line holds both switches, so if only one is set the other is written as 0 and reads back
    // as false instead of unset.
    if (m.passwordOn16 || m.passwordOn17) {
        out += "password-switches " + number(m.passwordOn16.value_or(false)) + " " +
               number(m.passwordOn17.value_or(false)) + "\n";
    }
    // The five settings share one optional type, which the braced list needs to compile; a setting
    // of another type needs its own lines.
    for (const auto& [key, value] : {std::pair("options", m.options), std::pair("logging-option", m.loggingOption),
                                     std::pair("start-flags", m.startFlags), std::pair("start-delay", m.startDelay),
                                     std::pair("resolution", m.resolution)}) {
        if (value) {
            out += std::string(key) + " " + number(*value) + "\n";
        }
    }
    out += "interval " + number(m.interval) + (m.intervalUnit == 2 ? " minutes\n" : " seconds\n");
    for (const auto& [key, value] :
         {std::pair("start", m.start), std::pair("latest", m.latest), std::pair("configured", m.configured)}) {
        if (value) {
            out += std::string(key) + " " + ScenarioDate(*value) + "\n";
        }
    }
    // The daylight word exists only at the end of a zone line, so daylight without a zone is not
    // written.
    if (m.zone) {
        out += "zone " + number(*m.zone) + (m.daylight ? " daylight\n" : "\n");
    }
    if (m.scale) {
        out += std::string("scale ") + (*m.scale == 2 ? "fahrenheit\n" : "celsius\n");
    }
    // The first two counts are required on the line, so a missing one is written as 0; the third
    // can be left off.
    if (m.batteryRated || m.batteryUsed || m.batteryAtConfig) {
        out += "battery " + number(m.batteryRated.value_or(0)) + " " + number(m.batteryUsed.value_or(0));
        out += m.batteryAtConfig ? " " + number(*m.batteryAtConfig) + "\n" : "\n";
    }
    for (unsigned c = 0; c < 3; ++c) {
        const ChannelSettings& ch = m.channels[c];
        const std::string n = number(c) + " ";
        if (ch.probe) {
            // `channel` sets present and enabled too: the lines after it give them back.
            out += "channel " + n + number(*ch.probe) + "\n";
        }
        if (ch.present) {
            out += "present " + n + number(*ch.present) + "\n";
        }
        if (ch.enabled) {
            out += "enabled " + n + number(*ch.enabled) + "\n";
        }
        if (ch.name) {
            out += "name " + n + ScenarioQuoted(*ch.name) + "\n";
        }
        // A missing limit is written as the end of the raw range, which leaves that side open: a
        // low of 100 alone on channel 0 gives "limits 0 100 65535".
        if (ch.low || ch.high) {
            out += "limits " + n + number(ch.low.value_or(0)) + " " + number(ch.high.value_or(0xFFFF)) + "\n";
        }
        if (ch.limit34 || ch.limit35 || ch.span47) {
            out += "scale-limits " + n + number(ch.limit34.value_or(0)) + " " + number(ch.limit35.value_or(0)) + " " +
                   number(ch.span47.value_or(0)) + "\n";
        }
        // The line needs all three values, so unset ones become 0 as soon as one is set.
        if (ch.alarmBits || ch.firstCount || ch.secondCount) {
            out += "alarm " + n + number(ch.alarmBits.value_or(0)) + " " + number(ch.firstCount.value_or(0)) + " " +
                   number(ch.secondCount.value_or(0)) + "\n";
        }
        if (ch.display) {
            out += "display " + n + number(*ch.display) + "\n";
        }
    }
    if (m.probe) {
        char date[16];
        // Two hex digits a byte, as HexByte reads them. Three bytes with their spaces take 8
        // characters and the ending null, well within the buffer.
        std::snprintf(date, sizeof date, "%02X %02X %02X", m.probe->date[0], m.probe->date[1], m.probe->date[2]);
        out += std::string("custom-probe ") + date + (m.probe->address ? " " + number(*m.probe->address) : "") + "\n";
        for (const ProbeSegment& segment : m.probe->segments) {
            out += "probe-segment " + number(segment.key);
            for (const uint16_t value : segment.values) {
                out += " " + number(value);
            }
            out += "\n";
        }
    }
    out += "current";
    for (const uint16_t value : s.current) {
        out += " " + number(value);
    }
    out += "\n";
    // Breaks the readings into lines of 32: 70 readings give lines of 32, 32 and 6. With no
    // readings no line is written, which matters because the reader refuses an empty one.
    for (size_t i = 0; i < m.readings.size(); i += 32) {
        out += "reading";
        for (size_t j = i; j < std::min(m.readings.size(), i + 32); ++j) {
            out += " " + number(m.readings[j]);
        }
        out += "\n";
    }
    for (const ItemWrite& item : m.items) {
        // A set number is written in decimal, even when it is 0; otherwise the item goes out in
        // its bytes form.
        if (item.number) {
            out += "item " + number(item.item) + " " + number(item.channel) + " " + number(*item.number) + "\n";
        } else {
            AppendScenarioHexLines(out, "item " + number(item.item) + " " + number(item.channel) + " bytes",
                                   item.bytes);
        }
    }
    // The count of logged readings shares this line, so it is written only when there is a start
    // date.
    if (s.loggingSince) {
        out += "logging-since " + ScenarioDate(*s.loggingSince) + " " + number(s.logged) + "\n";
    }
    for (const TagFault& fault : s.tagFaults) {
        out += "tag-fault " + TagFaultText(fault) + "\n";
    }
    // Adds what the scenario inherits from ScenarioBasics. The raw areas held in m are copies the
    // reader made of the inherited rawAreas, so they are not written from m above.
    AppendScenarioBasics(out, s);
    return out;
}

} // namespace kx::tools::logger10
