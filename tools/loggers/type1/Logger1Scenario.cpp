/*
 * Turns the text of a type-1 logger scenario into a Logger1Scenario and writes such a scenario
 * back as text. Reading runs in two stages: ReadScenario hands the keys of this logger type to a
 * callback that checks each line by itself and fills the scenario, and then a series of checks
 * compares the fields with one another. The second stage asks the functions of Logger1Memory.h
 * which items, channels and areas exist for the chosen generation, revision and memory word, so
 * both sides share one set of layout rules. Line numbers gathered in the first stage let the
 * second name the line at fault. The writer uses the same key words and value order as the reader,
 * so a change to the form of a line has to be made in both.
 */
#include "tools/loggers/type1/Logger1Scenario.h"

#include "tools/loggers/type1/Logger1Memory.h"
#include "tools/skeleton/ReplyFault.h"
#include "tools/skeleton/ScenarioLine.h"
#include "tools/skeleton/ScenarioReader.h"
#include "tools/skeleton/ScenarioWriter.h"

#include <cstdio>
#include <tuple>

namespace kx::tools::logger1 {

namespace {

// Caps the rows of the whole scenario, and also the count one generate line may ask for.
constexpr size_t kMaxReadings = 49152;

// Reads the rest of a channel line after its number: the kind word first, then the values that
// kind takes, in a fixed order. Fields the kind doesn't use keep the defaults of ChannelSetting. A
// bad word throws ScenarioError. Whether the generation has such a channel isn't asked here, since
// the generation line may still follow.
ChannelSetting ReadChannel(ScenarioLine& line) {
    using Kind = ChannelSetting::Kind;
    ChannelSetting c;
    const std::string kind = line.Word("channel kind");
    if (kind == "sensor") {
        c.kind = Kind::Sensor;
        c.sensor = line.Byte("sensor code", 14);
    } else if (kind == "range" || kind == "linear") {
        c.kind = kind == "range" ? Kind::Range : Kind::Linear;
        c.low = line.Signed16("lower value");
        c.high = line.Signed16("upper value");
        if (c.kind == Kind::Linear) {
            // The range -8 to 7 is that of a signed four-bit number, and the counter's exponent
            // has the same limits.
            c.exponent = static_cast<int8_t>(line.Signed("exponent", -8, 7));
        } else if (!line.Done()) {
            // The unit is optional: "range -30 50" leaves fahrenheit unset, while "range -22 122
            // fahrenheit" sets it. The values themselves are stored as given, with no conversion.
            if (line.Word("unit") != "fahrenheit") {
                throw ScenarioError("a range channel takes only 'fahrenheit' after its values");
            }
            c.fahrenheit = true;
        }
    } else if (kind == "counter") {
        c.kind = Kind::Counter;
        c.upper = static_cast<uint16_t>(line.Number("upper value", 0xFFFF));
        c.scale1 = static_cast<uint16_t>(line.Number("first scale value", 0xFFFF));
        c.scale2 = static_cast<uint16_t>(line.Number("second scale value", 0xFFFF));
        c.item75 = line.Byte("item 75");
        c.exponent = static_cast<int8_t>(line.Signed("exponent", -8, 7));
    } else if (kind == "humidity") {
        c.kind = Kind::Humidity;
    } else {
        throw ScenarioError("unknown channel kind '" + kind + "' (sensor, range, linear, counter, humidity)");
    }
    return c;
}

// Gives the same words ReadChannel accepts, so a written channel line can be read back. Humidity
// comes out of the default branch, so a new kind without its own case would be written as
// humidity.
const char* KindName(ChannelSetting::Kind kind) {
    switch (kind) {
    case ChannelSetting::Kind::Sensor:
        return "sensor";
    case ChannelSetting::Kind::Range:
        return "range";
    case ChannelSetting::Kind::Linear:
        return "linear";
    case ChannelSetting::Kind::Counter:
        return "counter";
    default:
        return "humidity";
    }
}

} // namespace

// Returns the scenario, or nullopt with the reason in error. Keys may come in any order, so a
// check that needs two fields, such as a channel kind against the generation, has to wait until
// all lines are read.
std::optional<Logger1Scenario> ReadLogger1Scenario(std::string_view text, std::string& error) {
    Logger1Scenario scenario;
    ScenarioKeys keys;
    keys.areas = 4;
    keys.refusable = [](uint8_t command) {
        return command == 0xA0 || command == 0xE0 || command == 0xF0 || command == 0xE7;
    };
    // Keys that set one value for the whole logger. Those left out either carry a channel number,
    // like limits and point-table, or add to a list, like item, reading and generate, and so may
    // need several lines.
    keys.once = {"generation",  "revision", "model-id",    "memory-word", "serial",
                 "description", "password", "option-byte", "interval",    "year-offset",
                 "time-zone",   "start",    "newest",      "initialised", "data-record",
                 "calibration", "wrap",     "raw-values",  "status-bits", "recent-count"};
    // Handles one line of this logger type. Values are taken from the line from left to right, so
    // the order of the calls is the file format. Errors are thrown as ScenarioError, unlike the
    // later checks, which go through fail.
    const auto family = [&](const std::string& key, ScenarioLine& line, size_t lineNumber) {
        if (key == "generation") {
            const uint8_t generation = line.Byte("generation", 15);
            if (!IsGeneration(generation)) {
                throw ScenarioError("generation " + std::to_string(generation) + " is not 1, 2, 3, 4 or 9");
            }
            scenario.generation = generation;
        } else if (key == "revision") {
            scenario.revision = line.Byte("revision", 15);
        } else if (key == "model-id") {
            scenario.modelId = line.Byte("model id", 15);
        } else if (key == "memory-word") {
            scenario.memoryWord = static_cast<uint16_t>(line.Number("memory word", 0xFFFF));
        } else if (key == "serial") {
            scenario.serial = line.Text("serial number", 8);
            // SerialBytes serves only as a test of the form here: its bytes are dropped and the
            // text is kept. "120A-3FC" fits the form, for example.
            if (!SerialBytes(*scenario.serial)) {
                throw ScenarioError("a serial number is two digits, two hex digits, '-' and three hex digits");
            }
        } else if (key == "description") {
            scenario.description = line.Text("description", 24);
        } else if (key == "password") {
            scenario.password = line.DigitPassword();
        } else if (key == "option-byte") {
            scenario.optionByte = line.Byte("option byte");
        } else if (key == "interval") {
            scenario.interval = line.Byte("interval");
        } else if (key == "year-offset") {
            scenario.yearOffset = line.Byte("year offset");
        } else if (key == "time-zone") {
            // The limits are those of a signed 24-bit number, -8388608 to 8388607.
            scenario.timeZone = static_cast<int32_t>(line.Signed("time-zone seconds", -(1 << 23), (1 << 23) - 1));
        } else if (key == "start") {
            scenario.start = line.Date("start");
        } else if (key == "newest") {
            scenario.newest = line.Date("newest reading");
        } else if (key == "initialised") {
            scenario.initialised = line.Byte("initialised code", 3);
        } else if (key == "data-record") {
            DataRecord record;
            record.length = static_cast<uint16_t>(line.Number("record length", 0xFFFF));
            record.kind = line.Byte("record kind");
            // The sum is optional. Left unset, it stays distinct from a sum given as 00, and the
            // writer then leaves it out too.
            if (!line.Done()) {
                record.sum = line.HexByte("record sum");
            }
            scenario.dataRecord = record;
        } else if (key == "channel") {
            const uint8_t number = line.Byte("channel number", 1);
            // emplace keeps the first entry and reports false for a number already present, which
            // is how a repeated channel is found. The key can't simply be limited to one line,
            // because channels 0 and 1 each need their own.
            if (!scenario.channels.emplace(number, ReadChannel(line)).second) {
                throw ScenarioError("channel " + std::to_string(number) + " is given twice");
            }
        } else if (key == "limits") {
            const uint8_t number = line.Byte("channel number", 1);
            const int16_t low = line.Signed16("lower limit");
            // The lower limit is read into a variable first because the order in which function
            // arguments are evaluated isn't fixed; two reads inside the pair could swap the
            // limits. Indexing alarms creates the channel's entry when needed, so limits, alarm
            // and alarm-value lines fill one entry in any order, and a later line of the same key
            // replaces the earlier values.
            scenario.alarms[number].limits = std::pair(low, line.Signed16("upper limit"));
        } else if (key == "alarm") {
            const uint8_t number = line.Byte("channel number", 1);
            scenario.alarms[number].flags = line.Byte("alarm flags", 15);
            scenario.alarms[number].count = line.Byte("alarm count", 15);
        } else if (key == "alarm-value") {
            const uint8_t number = line.Byte("channel number", 1);
            scenario.alarms[number].value = static_cast<uint16_t>(line.Number("alarm value", 0xFFFF));
        } else if (key == "channel-text") {
            const uint8_t number = line.Byte("channel number", 1);
            scenario.channelTexts[number] = line.Text("channel text", 5);
        } else if (key == "calibration") {
            Calibration k;
            k.date = line.Date("calibration date");
            k.version = line.Byte("calibration version");
            k.byte4 = line.Byte("calibration byte");
            k.byte5 = line.Byte("calibration byte");
            k.word = static_cast<uint16_t>(line.Number("calibration word", 0xFFFF));
            scenario.calibration = k;
        } else if (key == "point-table") {
            const uint8_t number = line.Byte("channel number", 1);
            std::array<uint8_t, 12> table{};
            // Takes the byte in signed or unsigned form: -1 and 255 both store 0xFF. The writer
            // prints the unsigned form, which reads back to the same byte.
            table[0] = static_cast<uint8_t>(line.Signed("reference byte", -128, 255));
            for (size_t i = 1; i < table.size(); ++i) {
                table[i] = line.Byte("point value");
            }
            scenario.pointTables[number] = table;
        } else if (key == "item") {
            ItemSetting item;
            item.item = line.Byte("item id", 88);
            item.channel = line.Byte("channel number", 1);
            // Peek leaves the word in place, so it has to be consumed before the hex bytes are
            // read. An item ends up with either bytes or a number, and the writer picks its form
            // by whether the number is set.
            if (line.Peek() == "bytes") {
                line.Word("bytes");
                item.bytes = line.HexRun("item byte");
                if (item.bytes.empty() || item.bytes.size() > 32) {
                    throw ScenarioError("an item takes 1 to 32 bytes");
                }
            } else {
                // The range covers signed and unsigned 32-bit values alike, from -2147483648 to
                // 4294967295.
                item.number = line.Signed("item value", INT32_MIN, UINT32_MAX);
            }
            // Items may come on many lines, so each keeps its own line number for the check of its
            // place further down.
            item.line = lineNumber;
            scenario.items.push_back(std::move(item));
        } else if (key == "reading") {
            std::vector<uint16_t> row;
            while (!line.Done()) {
                row.push_back(static_cast<uint16_t>(line.Number("reading", 0xFFFF)));
            }
            if (row.empty() || row.size() > 2) {
                throw ScenarioError("a reading line holds one value for each logged channel (1 or 2)");
            }
            scenario.readings.push_back(std::move(row));
        } else if (key == "generate") {
            const uint64_t count = line.Number("reading count", kMaxReadings);
            uint32_t seed = static_cast<uint32_t>(line.Number("seed", 0xFFFFFFFF));
            // A repeatable walk: a linear congruential sequence, two values a row.
            for (uint64_t i = 0; i < count && scenario.readings.size() <= kMaxReadings; ++i) {
                std::vector<uint16_t> row;
                for (int c = 0; c < 2; ++c) {
                    row.push_back(WalkStep(seed));
                }
                scenario.readings.push_back(std::move(row));
            }
        } else if (key == "wrap") {
            scenario.wrapPosition = static_cast<uint16_t>(line.Number("write position", 0xFFFF));
        } else if (key == "raw-values") {
            // Values in a braced list are evaluated from left to right, so the first number on the
            // line becomes the first raw value.
            scenario.rawValues = {line.Byte("raw value"), line.Byte("raw value")};
        } else if (key == "status-bits") {
            scenario.statusBits = line.Byte("status bits", 15);
        } else if (key == "recent-count") {
            // The counts on the line replace those the scenario already holds instead of adding to
            // them.
            scenario.recentCounts.clear();
            while (!line.Done()) {
                scenario.recentCounts.push_back(static_cast<uint16_t>(line.Number("reading count", 9999)));
            }
            if (scenario.recentCounts.empty()) {
                throw ScenarioError("a recent-count line holds one count or more");
            }
        } else {
            UnknownScenarioKey(key);
        }
    };
    ScenarioKeyLines lines;
    if (!ReadScenario(text, keys, scenario, family, error, &lines)) {
        return std::nullopt;
    }
    // Stores the message with its line and gives back nullopt, so that "return fail(...)" ends the
    // reading in one step.
    const auto fail = [&](size_t line, const std::string& what) {
        error = AtScenarioLine(line, what);
        return std::nullopt;
    };
    // Counts rows from reading and generate lines together. The error names the reading line if
    // there is one, else the generate line.
    if (scenario.readings.size() > kMaxReadings) {
        return fail(lines.Family("reading") ? lines.Family("reading") : lines.Family("generate"),
                    "more than " + std::to_string(kMaxReadings) + " readings");
    }
    if (lines.areas.count(2)) {
        return fail(lines.areas.at(2), "area 2 is no memory area: the areas are 1 (after the configuration "
                                       "area), 3 (configuration) and 4 (data)");
    }
    // The order must follow the fields of Identity. All three are bytes, so a swapped pair would
    // still compile.
    const Identity id{scenario.generation, scenario.revision, scenario.modelId};
    // Has to come before the size check below, which compares area 4 with the fixed 32 bytes
    // whether or not the logger has that area.
    if (lines.areas.count(4) && DataAreaStart(id, MemoryWordOf(scenario)) == 0) {
        return fail(lines.areas.at(4), "this logger has no data area");
    }
    for (const auto& [area, bytes] : scenario.rawAreas) {
        const uint32_t size = MemorySizeOf(MemoryWordOf(scenario), scenario.generation);
        const uint32_t config = ConfigAreaSize(scenario.generation);
        // Area 1 gets what is left after the configuration area. When the memory word gives no
        // size, 4096 bytes are assumed: on generation 2, with its 96 configuration bytes, that
        // leaves 4000.
        const size_t most = area == 3 ? config : area == 4 ? kDataAreaSize : (size ? size : 4096) - config;
        if (bytes.size() > most) {
            return fail(lines.areas.at(area),
                        "area " + std::to_string(area) + " holds at most " + std::to_string(most) + " bytes");
        }
    }
    for (const auto& [n, c] : scenario.channels) {
        using Kind = ChannelSetting::Kind;
        const bool mid = scenario.generation >= 2 && scenario.generation <= 4;
        // A sensor channel only needs a number the generation has. A counter must be channel 1 of
        // generation 4, humidity channel 1 of generation 3, and range and linear need generations
        // 2 to 4. So "channel 0 counter" fails even on generation 4.
        if (n >= ChannelCount(scenario.generation) ||
            (c.kind == Kind::Counter && (scenario.generation != 4 || n != 1)) ||
            (c.kind == Kind::Humidity && (scenario.generation != 3 || n != 1)) ||
            ((c.kind == Kind::Range || c.kind == Kind::Linear) && !mid)) {
            return fail(lines.Family("channel"), std::string("generation ") + std::to_string(scenario.generation) +
                                                     " has no " + KindName(c.kind) + " channel " + std::to_string(n));
        }
    }
    const uint32_t dataStart = DataAreaStart(id, MemoryWordOf(scenario));
    // An item needs a place for this identity and, if that place is in the data area, a memory
    // word that gives such an area. PlaceOf alone doesn't settle the second point, as it isn't
    // told the memory word.
    const auto placed = [&](unsigned item, unsigned channel) {
        const std::optional<ItemPlace> place = PlaceOf(id, item, channel);
        return place && (!place->dataArea || dataStart != 0);
    };
    const auto noPlace = [&](size_t line, unsigned item, unsigned channel) {
        return fail(line, "item " + std::to_string(item) + " of channel " + std::to_string(channel) +
                              " has no place on generation " + std::to_string(id.generation) + " revision " +
                              std::to_string(id.revision));
    };
    for (const ItemSetting& item : scenario.items) {
        if (!placed(item.item, item.channel)) {
            return noPlace(item.line, item.item, item.channel);
        }
    }
    // The items the named keys write must have their places too.
    std::vector<std::tuple<const char*, unsigned, unsigned>> named;
    for (const auto& [n, a] : scenario.alarms) {
        if (a.limits) {
            named.emplace_back("limits", 62, n);
        }
        if (a.flags || a.count) {
            // One item stands for the whole alarm group, since items 2-9 exist or are absent
            // together.
            named.emplace_back("alarm", 2, n);
        }
        if (a.value) {
            named.emplace_back("alarm-value", 81, n);
            // Item 82 is needed only when the value doesn't fit one byte: 200 asks for item 81
            // alone, 300 for both 81 and 82.
            if (*a.value > 0xFF) {
                named.emplace_back("alarm-value", 82, n);
            }
        }
    }
    for (const auto& entry : scenario.channelTexts) {
        named.emplace_back("channel-text", 86, entry.first);
    }
    for (const auto& entry : scenario.pointTables) {
        named.emplace_back("point-table", 45, entry.first);
    }
    if (scenario.calibration) {
        named.emplace_back("calibration", 44, 0);
    }
    if (scenario.timeZone) {
        named.emplace_back("time-zone", 52, 0);
    }
    if (scenario.initialised) {
        named.emplace_back("initialised", 87, 0);
    }
    for (const auto& [key, item, channel] : named) {
        if (!placed(item, channel)) {
            return noPlace(lines.Family(key), item, channel);
        }
    }
    // Taken only now because the year-offset line may come after the start and newest lines that
    // depend on it.
    const uint8_t offset = YearOffsetOf(scenario);
    for (const auto& [key, date] : {std::pair("start", scenario.start), std::pair("newest", scenario.newest)}) {
        // The 24-bit count spans 16777216 minutes, a little under 32 years. With offset 0 it runs
        // from January 1990 into November 2021, so a start in 2022 is refused unless the offset is
        // raised.
        if (date && !MinuteCount(*date, offset)) {
            return fail(lines.Family(key),
                        std::string(key) + " lies outside the minute counts from " + std::to_string(1990 + offset));
        }
    }
    return scenario;
}

// Writes optional fields only when they are set, so a field left to its derived value stays that
// way when the text is read again. The scenario is written as it stands, without the checks of the
// reader.
std::string WriteLogger1Scenario(const Logger1Scenario& s) {
    const auto number = [](int64_t value) { return std::to_string(value); };
    std::string out = "# A type-1 logger (kx-logger1).\n";
    out += "generation " + number(s.generation) + "\nrevision " + number(s.revision) + "\nmodel-id " +
           number(s.modelId) + "\n";
    if (s.memoryWord) {
        out += "memory-word " + ScenarioHex(*s.memoryWord) + "\n";
    }
    if (s.serial) {
        out += "serial " + ScenarioQuoted(*s.serial) + "\n";
    }
    if (s.description) {
        out += "description " + ScenarioQuoted(*s.description) + "\n";
    }
    if (s.password) {
        out += "password " + ScenarioQuoted(*s.password) + "\n";
    }
    const std::pair<const char*, std::optional<uint8_t>> bytes[] = {{"option-byte", s.optionByte},
                                                                    {"interval", s.interval},
                                                                    {"year-offset", s.yearOffset},
                                                                    {"initialised", s.initialised}};
    for (const auto& [key, value] : bytes) {
        if (value) {
            out += std::string(key) + " " + number(*value) + "\n";
        }
    }
    if (s.timeZone) {
        out += "time-zone " + number(*s.timeZone) + "\n";
    }
    if (s.start) {
        out += "start " + ScenarioDate(*s.start) + "\n";
    }
    if (s.newest) {
        out += "newest " + ScenarioDate(*s.newest) + "\n";
    }
    if (s.dataRecord) {
        out += "data-record " + number(s.dataRecord->length) + " " + number(s.dataRecord->kind);
        if (s.dataRecord->sum) {
            // Two hex digits and the closing zero take three of the four bytes.
            char sum[4];
            std::snprintf(sum, sizeof sum, "%02X", *s.dataRecord->sum);
            out += std::string(" ") + sum;
        }
        out += "\n";
    }
    for (const auto& [n, c] : s.channels) {
        using Kind = ChannelSetting::Kind;
        out += "channel " + number(n) + " " + KindName(c.kind);
        switch (c.kind) {
        case Kind::Sensor:
            out += " " + number(c.sensor);
            break;
        case Kind::Range:
            out += " " + number(c.low) + " " + number(c.high) + (c.fahrenheit ? " fahrenheit" : "");
            break;
        case Kind::Linear:
            out += " " + number(c.low) + " " + number(c.high) + " " + number(c.exponent);
            break;
        case Kind::Counter:
            out += " " + number(c.upper) + " " + number(c.scale1) + " " + number(c.scale2) + " " + number(c.item75) +
                   " " + number(c.exponent);
            break;
        case Kind::Humidity:
            break;
        }
        out += "\n";
    }
    for (const auto& [n, a] : s.alarms) {
        if (a.limits) {
            out += "limits " + number(n) + " " + number(a.limits->first) + " " + number(a.limits->second) + "\n";
        }
        // The line always carries both numbers, as the reader expects, so a half that isn't set is
        // written as 0 and comes back as a set 0.
        if (a.flags || a.count) {
            out += "alarm " + number(n) + " " + number(a.flags.value_or(0)) + " " + number(a.count.value_or(0)) + "\n";
        }
        if (a.value) {
            out += "alarm-value " + number(n) + " " + number(*a.value) + "\n";
        }
    }
    for (const auto& [n, text] : s.channelTexts) {
        out += "channel-text " + number(n) + " " + ScenarioQuoted(text) + "\n";
    }
    if (s.calibration) {
        const Calibration& k = *s.calibration;
        out += "calibration " + ScenarioDate(k.date) + " " + number(k.version) + " " + number(k.byte4) + " " +
               number(k.byte5) + " " + number(k.word) + "\n";
    }
    for (const auto& [n, table] : s.pointTables) {
        out += "point-table " + number(n);
        for (const uint8_t byte : table) {
            out += " " + number(byte);
        }
        out += "\n";
    }
    for (const ItemSetting& item : s.items) {
        if (item.number) {
            out += "item " + number(item.item) + " " + number(item.channel) + " " + number(*item.number) + "\n";
        } else {
            AppendScenarioHexLines(out, "item " + number(item.item) + " " + number(item.channel) + " bytes",
                                   item.bytes);
        }
    }
    // Rows made by a generate line are written out one by one as well, because the scenario keeps
    // the values but not the count and seed.
    for (const auto& row : s.readings) {
        out += "reading";
        for (const uint16_t value : row) {
            out += " " + number(value);
        }
        out += "\n";
    }
    if (s.wrapPosition) {
        out += "wrap " + number(*s.wrapPosition) + "\n";
    }
    // These three keys have no unset state, so they are written every time, even when they hold
    // their defaults.
    out += "raw-values " + number(s.rawValues[0]) + " " + number(s.rawValues[1]) + "\n";
    out += "status-bits " + number(s.statusBits) + "\n";
    out += "recent-count";
    for (const uint16_t count : s.recentCounts) {
        out += " " + number(count);
    }
    out += "\n";
    AppendScenarioBasics(out, s);
    return out;
}

} // namespace kx::tools::logger1
