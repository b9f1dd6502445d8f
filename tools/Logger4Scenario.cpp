/*
 * Turns scenario text into the settings of a type-4 logger and back again. The reader gives the
 * keys that belong to this logger to one handler, which fills the scenario as the lines go by;
 * checks that need more than one line come after the last of them, and the settings as a whole are
 * tested at the very end. The writer puts out keys the reader knows, so its text can be read
 * again. An optional setting left out of the text stays unset and is left out again on writing,
 * apart from channel 0's sensor, which gets a default.
 */
#include "tools/Logger4Scenario.h"

#include "tools/ScenarioLine.h"
#include "tools/ScenarioReader.h"
#include "tools/ScenarioWriter.h"

#include <map>

namespace kx::tools::logger4 {

namespace {

// Limit on the readings of all reading and generate lines together, not of each line.
constexpr size_t kMaxReadings = 8192;
// The sensor code of channel 0 when the scenario names none.
constexpr uint8_t kDefaultSensor = 2;

} // namespace

// Returns nothing and sets error when a line cannot be read or the settings do not fit together.
// The steps after ReadScenario depend on their order: the default sensor and the raw areas have to
// be in the settings before CheckLogger4Settings looks at them.
std::optional<Logger4Scenario> ReadLogger4Scenario(std::string_view text, std::string& error) {
    Logger4Scenario scenario;
    Logger4Settings& m = scenario.memory;
    ScenarioKeys keys;
    keys.areas = 3;
    keys.refusable = [](uint8_t command) { return command == 0xE7 || command == 0xE0 || command == 0xF0; };
    // The keys missing from this list either name a channel, as sensor and limits do, or add to a
    // list, as reading, generate and item do, so a second line of one of them has its own use.
    keys.once = {"version",         "model-id",       "variant",      "capacity",    "memory-word",  "year-offset",
                 "start",           "latest",         "delay",        "interval",    "option-byte",  "keep",
                 "password",        "password-flags", "serial",       "text16",      "text18",       "record-text",
                 "configured-word", "counter",        "zone-byte",    "wrap",        "current",      "status-bits",
                 "identity-length", "delayed-start",  "bit-reversal", "acknowledge", "logging-since"};
    // Values are taken off the line one after the other, so the order of the calls here is the
    // order of the values in the text, and WriteLogger4Scenario must write them in the same order.
    const auto family = [&](const std::string& key, ScenarioLine& line, size_t) {
        if (key == "version") {
            const auto [major, minor] = line.Version("version", 15);
            m.version = {major, minor};
        } else if (key == "model-id") {
            scenario.modelId = line.Byte("model id", 15);
        } else if (key == "variant") {
            m.variant = line.Byte("variant code", 7);
        } else if (key == "capacity") {
            const uint16_t capacity = line.Word16("capacity");
            if (capacity != 2000 && capacity != 4000 && capacity != 8000) {
                throw ScenarioError("a capacity is 2000, 4000 or 8000 (memory-word gives any word)");
            }
            // Stored in the same field as memory-word, which does not record the key it came from:
            // a capacity of 4000 is written back as memory-word 4000.
            m.memoryWord = capacity;
        } else if (key == "memory-word") {
            m.memoryWord = line.Word16("memory size word");
        } else if (key == "year-offset") {
            m.yearOffset = line.Byte("year offset");
        } else if (key == "start") {
            m.start = line.Date("start");
        } else if (key == "latest") {
            m.latest = line.Date("latest reading");
        } else if (key == "delay") {
            m.delay = line.Byte("start delay");
        } else if (key == "interval") {
            m.interval = line.Byte("interval");
        } else if (key == "option-byte") {
            m.optionByte = line.Byte("option byte");
        } else if (key == "keep") {
            m.keep = line.Word16("reading bytes to keep");
        } else if (key == "sensor") {
            const uint8_t channel = line.Byte("channel number", 1);
            m.channels[channel].sensor = line.Byte("sensor code", 15);
        } else if (key == "limits") {
            const uint8_t channel = line.Byte("channel number", 1);
            m.channels[channel].low = line.Signed16("low limit");
            m.channels[channel].high = line.Signed16("high limit");
        } else if (key == "hysteresis") {
            const uint8_t channel = line.Byte("channel number", 1);
            m.channels[channel].hysteresis = line.Byte("hysteresis");
        } else if (key == "alarm") {
            const uint8_t channel = line.Byte("channel number", 1);
            m.channels[channel].alarmMode = line.Byte("alarm mode", 31);
            m.channels[channel].firstSetting = line.Byte("first alarm setting", 16);
            m.channels[channel].secondSetting = line.Byte("second alarm setting", 16);
        } else if (key == "alarm-values") {
            const uint8_t channel = line.Byte("channel number", 1);
            m.channels[channel].threshold1 = line.Byte("first alarm threshold");
            m.channels[channel].threshold2 = line.Byte("second alarm threshold");
        } else if (key == "password") {
            m.password = line.DigitPassword();
        } else if (key == "password-flags") {
            m.passwordFlags = line.Byte("password flags", 3);
        } else if (key == "serial") {
            const Bytes bytes = line.HexRun("serial byte");
            // The count is checked before bytes[0] to bytes[3] are read; a shorter run would be
            // indexed past its end.
            if (bytes.size() != 4) {
                throw ScenarioError("a serial number is four hex bytes");
            }
            m.serial = std::array<uint8_t, 4>{bytes[0], bytes[1], bytes[2], bytes[3]};
        } else if (key == "text16") {
            m.text16 = line.Text("text of item 16", 16);
        } else if (key == "text18") {
            m.text18 = line.Text("text of item 18", 8);
        } else if (key == "record-text") {
            // An explicit 0 is stored as false, which is not the same as leaving the key out: the
            // writer puts out record-text 0 for the one and nothing for the other.
            m.recordText = line.Number("record-text switch", 1) != 0;
        } else if (key == "configured-word") {
            m.configuredWord = line.Byte("configured-version word", 15);
        } else if (key == "counter") {
            m.counterWord = line.Word16("counter word");
            m.counter = line.Byte("counter", 127);
        } else if (key == "zone-byte") {
            m.zoneByte = line.Byte("zone byte");
        } else if (key == "reading") {
            if (line.Done()) {
                throw ScenarioError("a reading line holds one value or more");
            }
            while (!line.Done()) {
                m.readings.push_back(line.Byte("reading"));
            }
        } else if (key == "generate") {
            // The loop may go one past the limit and then stops, which is how the check after
            // reading learns of an overflow. With 8000 readings present, generate 500 adds 193 of
            // them, the size reaches 8193, and the scenario is rejected.
            const uint64_t count = line.Number("reading count", kMaxReadings);
            uint32_t seed = static_cast<uint32_t>(line.Number("seed", 0xFFFFFFFF));
            // A repeatable walk: a linear congruential sequence.
            for (uint64_t i = 0; i < count && m.readings.size() <= kMaxReadings; ++i) {
                m.readings.push_back(static_cast<uint8_t>(WalkStep(seed)));
            }
        } else if (key == "wrap") {
            m.wrapPosition = line.Word16("write position");
        } else if (key == "item") {
            ItemWrite item;
            item.item = line.Byte("item id", 42);
            item.channel = line.Byte("channel number", 1);
            // ItemValue fills either the number or the bytes; the writer tells the two forms apart
            // by whether number is set.
            line.ItemValue(item.number, item.bytes, 16);
            m.items.push_back(std::move(item));
        } else if (key == "current") {
            // Braces evaluate their elements from left to right, so the first value on the line
            // becomes current[0]. Two arguments of a function call would have no such order.
            scenario.current = {line.Byte("current value"), line.Byte("current value")};
        } else if (key == "status-bits") {
            scenario.statusBits = line.Byte("status bits", 15);
        } else if (key == "identity-length") {
            const uint8_t length = line.Byte("identification reply length", 13);
            if (length != 12 && length != 13) {
                throw ScenarioError("the identification reply is 12 or 13 bytes");
            }
            scenario.identityLength = length;
        } else if (key == "delayed-start") {
            scenario.delayedStart = line.Date("delayed start");
        } else if (key == "bit-reversal") {
            scenario.reversal =
                line.Switch("bit reversal", "after-lead", "after-prefix") ? Reversal::AfterLead : Reversal::AfterPrefix;
        } else if (key == "acknowledge") {
            scenario.acknowledge =
                line.Switch("acknowledgement", "echo", "status") ? Acknowledge::Echo : Acknowledge::Status;
        } else if (key == "logging-since") {
            scenario.loggingSince = line.Date("logging start");
            // The count runs on with the intervals once the memory is full (the logger then logs no more).
            scenario.accrued = static_cast<uint32_t>(line.Number("readings logged", 0xFFFFFFFF));
        } else {
            UnknownScenarioKey(key);
        }
    };
    ScenarioKeyLines lines;
    // After this call the whole text has been read, and lines tells which line a key was on, so
    // that the later checks can still point at one.
    if (!ReadScenario(text, keys, scenario, family, error, &lines)) {
        return std::nullopt;
    }
    const auto fail = [&](size_t line, const std::string& what) {
        error = AtScenarioLine(line, what);
        return std::nullopt;
    };
    // Both keys write memoryWord, so without this check the later line would silently win over the
    // earlier one.
    if (lines.family.count("capacity") && lines.family.count("memory-word")) {
        return fail(lines.Family("memory-word"), "give a capacity or a memory size word, not both");
    }
    if (m.readings.size() > kMaxReadings) {
        // The reading line is named when there is one, otherwise the generate line, as Family
        // gives 0 for a key that did not occur.
        return fail(lines.Family("reading") ? lines.Family("reading") : lines.Family("generate"),
                    "more than " + std::to_string(kMaxReadings) + " readings");
    }
    if (lines.areas.count(2)) {
        return fail(lines.areas.at(2), "area 2 is no memory area: the areas are 3 (the configuration region) and 1 "
                                       "(the memory behind it)");
    }
    // A logger has a sensor: channel 0 of a scenario that names none is a sensor of code 2.
    if (!m.channels[0].sensor) {
        m.channels[0].sensor = kDefaultSensor;
    }
    // rawAreas keeps its own copy of the bytes; the settings get another so that the check below
    // sees them too.
    if (scenario.rawAreas.count(3)) {
        m.configuration = scenario.rawAreas.at(3);
    }
    if (scenario.rawAreas.count(1)) {
        m.readingsRaw = scenario.rawAreas.at(1);
    }
    const std::string why = CheckLogger4Settings(m, scenario.clock);
    if (!why.empty()) {
        // The line that gave rise to it: the first of the keys that can, in the order the check looks.
        size_t line = 0;
        for (const char* key : {"item", "sensor", "limits", "hysteresis", "alarm", "alarm-values", "variant", "delay",
                                "text18", "zone-byte", "memory-word", "start", "latest", "wrap"}) {
            line = line ? line : lines.Family(key);
        }
        // The choice rests on words in the message of CheckLogger4Settings, so a change to the
        // wording there changes the line named here. A raw area that was given takes precedence
        // over the keys above.
        if (why.find("configuration region") != std::string::npos && lines.areas.count(3)) {
            line = lines.areas.at(3);
        } else if (why.find("behind") != std::string::npos && lines.areas.count(1)) {
            line = lines.areas.at(1);
        }
        return fail(line, why);
    }
    return scenario;
}

// Values without an unset state, such as the interval, are always written; an optional one gets a
// line only when it is set, so a scenario read again does not gain settings it never had.
std::string WriteLogger4Scenario(const Logger4Scenario& s) {
    const auto number = [](int64_t value) { return std::to_string(value); };
    const Logger4Settings& m = s.memory;
    std::string out = "# A type-4 logger (kx-logger4).\n";
    out += "version " + number(m.version.major) + "." + number(m.version.minor) + "\n";
    out += "model-id " + number(s.modelId) + "\n";
    if (m.memoryWord) {
        out += "memory-word " + number(*m.memoryWord) + "\n";
    }
    if (m.variant) {
        out += "variant " + number(*m.variant) + "\n";
    }
    if (m.yearOffset) {
        out += "year-offset " + number(*m.yearOffset) + "\n";
    }
    if (m.start) {
        out += "start " + ScenarioDate(*m.start) + "\n";
    }
    if (m.latest) {
        out += "latest " + ScenarioDate(*m.latest) + "\n";
    }
    if (m.delay) {
        out += "delay " + number(*m.delay) + "\n";
    }
    out += "interval " + number(m.interval) + "\n";
    if (m.optionByte) {
        out += "option-byte " + number(*m.optionByte) + "\n";
    }
    if (m.keep) {
        out += "keep " + number(*m.keep) + "\n";
    }
    for (unsigned c = 0; c < 2; ++c) {
        const ChannelSettings& ch = m.channels[c];
        const std::string n = number(c);
        if (ch.sensor) {
            out += "sensor " + n + " " + number(*ch.sensor) + "\n";
        }
        // The reader wants both limits on the line, so a missing one is written as 0: for channel
        // 0, low -50 with no high gives limits 0 -50 0. A scenario that came from text has both or
        // neither.
        if (ch.low || ch.high) {
            out += "limits " + n + " " + number(ch.low.value_or(0)) + " " + number(ch.high.value_or(0)) + "\n";
        }
        if (ch.hysteresis) {
            out += "hysteresis " + n + " " + number(*ch.hysteresis) + "\n";
        }
        if (ch.alarmMode || ch.firstSetting || ch.secondSetting) {
            out += "alarm " + n + " " + number(ch.alarmMode.value_or(0)) + " " + number(ch.firstSetting.value_or(0)) +
                   " " + number(ch.secondSetting.value_or(0)) + "\n";
        }
        if (ch.threshold1 || ch.threshold2) {
            out += "alarm-values " + n + " " + number(ch.threshold1.value_or(0)) + " " +
                   number(ch.threshold2.value_or(0)) + "\n";
        }
    }
    if (m.password) {
        out += "password " + ScenarioQuoted(*m.password) + "\n";
    }
    if (m.passwordFlags) {
        out += "password-flags " + number(*m.passwordFlags) + "\n";
    }
    if (m.serial) {
        AppendScenarioHexLines(out, "serial", Bytes(m.serial->begin(), m.serial->end()));
    }
    if (m.text16) {
        out += "text16 " + ScenarioQuoted(*m.text16) + "\n";
    }
    if (m.text18) {
        out += "text18 " + ScenarioQuoted(*m.text18) + "\n";
    }
    if (m.recordText) {
        out += "record-text " + number(*m.recordText ? 1 : 0) + "\n";
    }
    if (m.configuredWord) {
        out += "configured-word " + number(*m.configuredWord) + "\n";
    }
    if (m.counterWord || m.counter) {
        out += "counter " + number(m.counterWord.value_or(0)) + " " + number(m.counter.value_or(0)) + "\n";
    }
    if (m.zoneByte) {
        out += "zone-byte " + number(*m.zoneByte) + "\n";
    }
    // Generated readings are written out as plain values, 32 to a line: 70 readings give lines of
    // 32, 32 and 6, and the reader appends them in the same order.
    for (size_t i = 0; i < m.readings.size(); i += 32) {
        out += "reading";
        for (size_t j = i; j < std::min(m.readings.size(), i + 32); ++j) {
            out += " " + number(m.readings[j]);
        }
        out += "\n";
    }
    if (m.wrapPosition) {
        out += "wrap " + number(*m.wrapPosition) + "\n";
    }
    for (const ItemWrite& item : m.items) {
        if (item.number) {
            out += "item " + number(item.item) + " " + number(item.channel) + " " + number(*item.number) + "\n";
        } else {
            AppendScenarioHexLines(out, "item " + number(item.item) + " " + number(item.channel) + " bytes",
                                   item.bytes);
        }
    }
    out += "current " + number(s.current[0]) + " " + number(s.current[1]) + "\n";
    out += "status-bits " + number(s.statusBits) + "\n";
    out += "identity-length " + number(s.identityLength) + "\n";
    if (s.delayedStart) {
        out += "delayed-start " + ScenarioDate(*s.delayedStart) + "\n";
    }
    out += std::string("bit-reversal ") + (s.reversal == Reversal::AfterLead ? "after-lead" : "after-prefix") + "\n";
    out += std::string("acknowledge ") + (s.acknowledge == Acknowledge::Echo ? "echo" : "status") + "\n";
    // accrued has a place only behind the date, so without loggingSince it is not written.
    if (s.loggingSince) {
        out += "logging-since " + ScenarioDate(*s.loggingSince) + " " + number(s.accrued) + "\n";
    }
    AppendScenarioBasics(out, s);
    return out;
}

} // namespace kx::tools::logger4
